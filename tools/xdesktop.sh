# shellcheck shell=bash
# Sourced by the scripts that drive the program in a window: a private Xvfb
# with the openbox window manager, as on a desktop. startdesktop sets DISPLAY.
# At exit the program (the script's `app`, a pid), the window manager and the
# X server are stopped by pid and the script's `scratch` directory removed.
xvfb=""
wm=""
app=""
startdesktop() { # display WxH
    Xvfb "$1" -screen 0 "${2}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$1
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
