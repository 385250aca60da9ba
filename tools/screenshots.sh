#!/usr/bin/env bash
# The README's screenshots: the program on a copy of the demo catalog under a
# private Xvfb with the openbox window manager, as on a desktop, driven with
# xdotool, captured with ImageMagick's import. The program's trash is a private
# one in the scratch directory, never the user's.
#   tools/screenshots.sh path/to/foldarium docs/screenshots
set -euo pipefail
exe=$(realpath "${1:?usage: tools/screenshots.sh FOLDARIUM OUTDIR}")
out=$(realpath -m "${2:?usage: tools/screenshots.sh FOLDARIUM OUTDIR}")
here=$(cd "$(dirname "$0")/.." && pwd)
display=${SCREENSHOT_DISPLAY:-} # empty: a free one
mkdir -p "$out"
scratch=$(mktemp -d)
. "$here/tools/xdesktop.sh" # stops what it starts, and removes $scratch, at exit
startdesktop "$display" 800x600

# A private copy of the program and the demo, so nothing in the build changes.
cp "$exe" "$scratch/foldarium"
cp -r "$here/demo/." "$scratch/"
mkdir "$scratch/data"
find "$scratch" -name .gitkeep -delete

keys() { xdotool key --delay 120 "$@"; sleep 0.4; }
# The window the program opened over the main one (titles are not searched:
# how X holds a Cyrillic title depends on the locale).
window() {
    local w
    for _ in $(seq 100); do
        w=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$main" | tail -1 || true)
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.1
    done
    echo "screenshots: no window opened" >&2
    exit 1
}
grab() { # window, file
    sleep 0.5
    import -window "$1" "$out/$2"
    echo "screenshots: $out/$2"
}

start() {
    # A Ukrainian office: Qt takes month names and date formats from LANG.
    LANG=uk_UA.UTF-8 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$scratch/data" \
        "$scratch/foldarium" >/dev/null 2>&1 &
    app=$!
    main=$(xdotool search --sync --onlyvisible --pid "$app" | head -1)
    sleep 0.5
    xdotool windowmove --sync "$main" 40 30
    xdotool windowactivate --sync "$main"
    sleep 0.5
    # First cabinet open, its first folder clicked (counted) and open, its
    # second document selected.
    keys Down Right Down Return Right Down Down
}
stop() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
}
# The main window with what is open over it, from the root window.
grabscreen() { # file
    sleep 0.5
    # xwininfo, not xdotool: under a window manager it places the window itself,
    # not its frame.
    local X Y WIDTH HEIGHT
    eval "$(xwininfo -id "$main" | awk '/Absolute upper-left X/ {print "X=" $4}
        /Absolute upper-left Y/ {print "Y=" $4} /Width/ {print "WIDTH=" $2}
        /Height/ {print "HEIGHT=" $2}')"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
        "$out/$1"
    echo "screenshots: $out/$1"
}
# A tool bar button, by its place: 49-pixel buttons from the left.
toolbutton() { # 0-based place
    xdotool mousemove --window "$main" $((12 + 49 * $1 + 24)) 16 click 1
    sleep 0.8
}

start
grab "$main" main.png
keys Menu
grabscreen menu.png
stop

start
keys ctrl+f
xdotool type --delay 150 'рахунок'
keys F3
grab "$main" find.png
stop

start
keys Menu Down Return
grab "$(window)" copy.png
stop

start
toolbutton 3
grab "$(window)" service.png
stop

start
toolbutton 4
grab "$(window)" about.png
stop

# A long copy: a large document first in the first folder (4 GB that take no
# room until copied) copied into the second folder; Escape stops it.
first=$scratch/cabinets/buh/OKP38
cp "$first/DOC.INI" "$scratch/DOC.INI.demo"
truncate -s 4G "$first/OKP380.tif"
{ printf '[OKP380.tif]\r\nDescription=Скани первинних документів за 2023 рік\r\n\r\n' |
    iconv -f utf-8 -t cp1251; cat "$first/DOC.INI"; } >"$first/DOC.INI.new"
mv "$first/DOC.INI.new" "$first/DOC.INI"
start
keys Up Menu Down Return
copy=$(window)
sleep 0.5
xdotool mousemove --window "$copy" 120 $((97 + 46)) click 1
sleep 0.5
keys Return
sleep 0.8
import -window "$copy" "$out/progress.png"
echo "screenshots: $out/progress.png"
keys Escape
sleep 1
[ ! -e "$scratch/cabinets/buh/5G2D/OKP380.tif" ] || { echo "screenshots: the stopped copy left a file" >&2; exit 1; }
stop
rm "$first/OKP380.tif"
mv "$scratch/DOC.INI.demo" "$first/DOC.INI"

# A message box centred on the screen, not on the rename window that opened it.
start
keys F2
xdotool key --delay 80 ctrl+a
xdotool type --delay 120 'Акт ★'
keys Return
sleep 0.5
import -window root "$out/box.png"
echo "screenshots: $out/box.png"
stop

# The selected document deleted through the delete window and its question: it
# goes to the trash, and the context menu, opened on its folder again, offers
# СКАСУВАТИ (Ctrl+Z) to bring it back. Then undone, and checked.
deleted=$scratch/cabinets/buh/OKP38/OKP382.txt
cp "$scratch/cabinets/buh/OKP38/DOC.INI" "$scratch/DOC.INI.demo"
deletedocument() {
    keys Delete
    local form
    form=$(window)
    sleep 0.5
    xdotool mousemove --window "$form" $((32 + 216)) $((184 + 12)) click 1
    sleep 0.8
    keys Return
}
start
deletedocument
sleep 0.8
[ ! -e "$deleted" ] && [ -e "$scratch/data/Trash/files/OKP382.txt" ] ||
    { echo "screenshots: the document did not go to the trash" >&2; exit 1; }
# The folder open again, its last document selected so both left show.
keys Down Right Down Return Right Down Down
keys Menu
grabscreen trash.png
keys Escape ctrl+z
sleep 0.8
[ -e "$deleted" ] && cmp -s "$scratch/cabinets/buh/OKP38/DOC.INI" "$scratch/DOC.INI.demo" ||
    { echo "screenshots: undo did not bring the document back" >&2; exit 1; }
stop

# A volume without a usable trash (here the trash is a plain file): the delete
# asks whether to delete the document permanently; No keeps it.
rm -rf "$scratch/data/Trash"
: >"$scratch/data/Trash"
start
deletedocument
sleep 0.5
import -window root "$out/notrash.png"
echo "screenshots: $out/notrash.png"
keys n
sleep 0.5
[ -e "$deleted" ] || { echo "screenshots: the document was deleted" >&2; exit 1; }
! xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -qvx "$main" ||
    { echo "screenshots: the delete did not end on No" >&2; exit 1; }
stop
rm "$scratch/data/Trash"
mv "$scratch/DOC.INI.demo" "$scratch/cabinets/buh/OKP38/DOC.INI"
