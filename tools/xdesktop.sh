# shellcheck shell=bash
# Sourced by the scripts that drive the program in a window: a private Xvfb
# with the openbox window manager, as on a desktop. startdesktop sets DISPLAY.
# At exit the program (the script's `app`, a pid), the window manager and the
# X server are stopped by pid and the script's `scratch` directory removed.
xvfb=""
wm=""
app=""
startdesktop() { # display (empty: a free one) WxH
    if [ -n "$1" ]; then
        Xvfb "$1" -screen 0 "${2}x24" -nolisten tcp >/dev/null 2>&1 &
        xvfb=$!
        export DISPLAY=$1
    else
        # Xvfb takes the first display no other server holds and says which
        # once it listens: nothing between a look and the taking.
        local said
        said=$(mktemp)
        Xvfb -displayfd 3 -screen 0 "${2}x24" -nolisten tcp 3>"$said" >/dev/null 2>&1 &
        xvfb=$!
        for _ in $(seq 100); do [ -s "$said" ] && break; sleep 0.05; done
        local number
        number=$(tr -dc 0-9 <"$said")
        rm -f "$said"
        [ -n "$number" ] || { echo "xdesktop: Xvfb did not start" >&2; return 1; }
        export DISPLAY=:$number
    fi
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
}
enddesktop() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "${scratch:-}" ] && rm -rf "$scratch"
    return 0
}
trap enddesktop EXIT
