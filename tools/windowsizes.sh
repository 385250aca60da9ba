#!/usr/bin/env bash
# Every window at its outer size and place from its first opening, as a
# window manager frames it: the program under a private Xvfb with openbox,
# each window opened twice with xdotool and measured with xwininfo. On a
# 1024x768 screen at scale 1, then on a 1280x800 one at scale 2
# (QT_SCALE_FACTOR), where a window's place moves as far as it takes to keep
# the whole window on the screen.
#   tools/windowsizes.sh path/to/foldarium
set -euo pipefail
exe=$(realpath "${1:?usage: tools/windowsizes.sh FOLDARIUM}")
here=$(cd "$(dirname "$0")/.." && pwd)
display=${WINDOWSIZES_DISPLAY:-} # empty: a free one
scratch=$(mktemp -d)
. "$here/tools/xdesktop.sh" # stops what it starts, and removes $scratch, at exit
scale=1

T="timeout 5"
failed=0
# "WxH+X+Y" of a window's frame (the window manager's parent of it).
geometry() { # window
    local w
    w=$($T xwininfo -id "$1" -tree | awk '/Parent window id/ {print $4}')
    $T xwininfo -id "$w" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width/ {w=$2} /Height/ {h=$2} END {print w "x" h "+" x "+" y}'
}
# The window the program opened over the main one.
opened() {
    local w
    for _ in $(seq 50); do
        w=$($T xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$main" | tail -1 || true)
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.1
    done
}
closed() {
    for _ in $(seq 50); do
        [ -z "$($T xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$main")" ] && return
        sleep 0.1
    done
}
toolbutton() { $T xdotool mousemove --window "$main" $(((12 + 49 * $1 + 24) * scale)) $((16 * scale)) click 1; }
# $1 kept between 0 and $2 (a place that keeps the whole window on the screen).
between() { local v=$1; [ "$v" -gt "$2" ] && v=$2; [ "$v" -lt 0 ] && v=0; echo "$v"; }
off() { [ $(($1 - $2)) -gt "$3" ] || [ $(($2 - $1)) -gt "$3" ]; }
# The size a window must have and where: "centred" or "X,Y", in the program's
# own pixels; on the screen they are $scale times as many.
check() { # what geometry size place
    local what=$1 got=$2 size=$3 place=$4 want
    local w=$((${size%x*} * scale)) h=$((${size#*x} * scale)) x y
    if [ "$place" = centred ]; then
        x=$(((screenw - w) / 2)) y=$(((screenh - h) / 2))
    else
        x=$((${place%,*} * scale)) y=$((${place#*,} * scale))
    fi
    want="${w}x${h}+$(between "$x" $((screenw - w)))+$(between "$y" $((screenh - h)))"
    # Centred within a pixel (the frame's halves may be odd); at a scale the
    # window manager's frame is not scaled, which costs a pixel or two more.
    local gw gh gx gy ww wh wx wy slack=$((scale == 1 ? 0 : 2))
    IFS='x+' read -r gw gh gx gy <<<"$got"
    IFS='x+' read -r ww wh wx wy <<<"$want"
    if [ -z "$gw" ] || off "$gw" "$ww" "$slack" || off "$gh" "$wh" "$slack" ||
        off "$gx" "$wx" $((slack + 1)) || off "$gy" "$wy" $((slack + 1)) ||
        [ $((gx + gw)) -gt "$screenw" ] || [ $((gy + gh)) -gt "$screenh" ] || [ "$gx" -lt 0 ] ||
        [ "$gy" -lt 0 ]; then
        echo "windowsizes: $what is $got, not $want (${screenw}x${screenh} at scale $scale)" >&2
        failed=1
    else
        echo "windowsizes: $what $got (${screenw}x${screenh} at scale $scale)"
    fi
}
run() { # name navigation open size place rebuilds
    local name=$1 nav=$2 open=$3 size=$4 place=$5 rebuilds=$6
    rm -rf "$scratch/app"
    mkdir "$scratch/app"
    cp "$exe" "$scratch/app/foldarium"
    cp -r "$here/demo/." "$scratch/app/"
    QT_SCALE_FACTOR=$scale SDL_AUDIODRIVER=dummy "$scratch/app/foldarium" >/dev/null 2>&1 &
    app=$!
    main=$($T xdotool search --sync --onlyvisible --pid "$app" | head -1)
    sleep 0.5
    $T xdotool windowactivate --sync "$main"
    if [ "$name" = copy ]; then check "main window" "$(geometry "$main")" 531x374 centred; fi
    for n in first second; do
        if [ $n = first ] || [ "$rebuilds" = 1 ]; then $T xdotool key --delay 60 $nav; fi
        eval "$open"
        local w
        w=$(opened)
        if [ -z "$w" ]; then
            echo "windowsizes: the $name window did not open" >&2
            failed=1
            break
        fi
        sleep 0.4 # framed, and a wrong size corrected, by then
        check "$name window, $n opening" "$(geometry "$w")" "$size" "$place"
        $T xdotool key Escape
        closed
    done
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=""
}
doc="Down Right Down Right Down"
menu() { $T xdotool key Menu; sleep 0.3; $T xdotool key --delay 60 "$@"; }
everywindow() {
    run copy "$doc" 'menu Down Return' 544x375 centred 1
    run move "$doc" 'menu Down Down Return' 544x375 centred 1
    run delete "$doc" '$T xdotool key Delete' 544x271 centred 1
    run rename "$doc" '$T xdotool key F2' 550x201 185,200 1
    run properties "$doc" 'toolbutton 1' 323x266 centred 0
    run service "$doc" 'toolbutton 3' 428x294 centred 0
    run create "Down Right Down" '$T xdotool key Insert' 588x264 centred 1
    run "new folder" Down '$T xdotool key Insert' 544x136 centred 0
}
for screen in 1024x768:1 1280x800:2; do
    scale=${screen#*:}
    startdesktop "$display" "${screen%:*}"
    read -r screenw screenh < <(xdotool getdisplaygeometry)
    everywindow
    kill "$wm" "$xvfb" 2>/dev/null || true
    wait "$wm" "$xvfb" 2>/dev/null || true
    wm="" xvfb=""
done
exit $failed
