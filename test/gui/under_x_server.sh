#!/bin/sh
# Runs a program in a virtual X server of its own (1280x1024) with a window manager, so the window
# is framed, placed, focused and closed as on a desktop. Without the server or the manager the
# program runs without a display (and its tests say what they need).
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null || ! command -v xdotool >/dev/null; then
    echo "under_x_server: Xvfb, openbox or xdotool missing (make test-deps)" >&2
    unset DISPLAY
    exec "$@"
fi
n=90
while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
export DISPLAY=:$n
unset QT_QPA_PLATFORM
tries=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -gt 3000 ] && { echo "under_x_server: no X server on $DISPLAY" >&2; kill $server; exit 1; }
    sleep 0.02
done
openbox >/dev/null 2>&1 &
manager=$!
trap 'kill $manager $server 2>/dev/null' EXIT
# The manager is up once it answers for the desktops (a property only a manager sets).
tries=0
until xdotool get_num_desktops >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -gt 3000 ] && { echo "under_x_server: the window manager did not start" >&2; exit 1; }
    sleep 0.02
done
"$@"
