# shellcheck shell=bash
# Sourced by the scripts that drive the program in a window: a private Xvfb
# with the openbox window manager, as on a desktop. startdesktop sets DISPLAY;
# stopdesktop stops both by pid (call it from the script's EXIT trap).
xvfb=""
wm=""
startdesktop() { # display WxH
    Xvfb "$1" -screen 0 "${2}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$1
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
}
stopdesktop() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
