#!/usr/bin/env bash
# Starts the unpacked package's program as a user would: from an empty folder, with a home
# of its own and only the system's PATH, so neither the source tree nor a build folder is in
# reach. Its main window "Quillcast" appears, the caption's close button ends it with status
# 0, and it wrote nothing beside itself or into the folder it was started from.
#   start_installed.sh ROOT   (the package unpacked by check_package.sh)
set -uo pipefail
root=$1
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1; then
    [[ -n ${QUILLCAST_TEST_ENV:-} ]] && { echo "FAIL: no X display under ./test.sh"; exit 1; }
    echo "needs an X display: run through ./test.sh"
    exit 77
fi

work=$(mktemp -d /tmp/quillcast-installed-XXXXXX)
pid=""
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program output:"
    cat "$work/log"
    exit 1
}

home="$work/home"
mkdir -p "$home" "$work/runtime" "$work/cwd"
chmod 700 "$work/runtime"
touch "$work/started"
environment=(DISPLAY="$DISPLAY" PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home"
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$work/runtime")
# The display's and the sound server's ways in, when the desktop has them.
for name in XAUTHORITY PULSE_SERVER; do
    [[ -n ${!name:-} ]] && environment+=("$name=${!name}")
done
(cd "$work/cwd" && exec env -i "${environment[@]}" "$root/usr/bin/quillcast") >"$work/log" 2>&1 &
pid=$!

window=""
for _ in $(seq 300); do
    window=$(xdotool search --all --pid "$pid" --onlyvisible --name '^Quillcast$' 2>/dev/null | head -1)
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
done
[[ -n $window ]] || fail "no window \"Quillcast\" within 30 s"

# The dock groups the window with the menu entry through its class.
wm_class=$(xprop -id "$window" WM_CLASS)
startup_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/example.quillcast.Quillcast.desktop")
[[ $wm_class == *\"$startup_class\"* ]] || fail "window $wm_class, desktop entry $startup_class"

# A program that cannot build its main window says so in a box of the same title; the
# main window is far larger than any such box.
eval "$(xdotool getwindowgeometry --shell "$window")"
((WIDTH >= 800 && HEIGHT >= 500)) || fail "a ${WIDTH}x$HEIGHT window, not the main window"

# The caption's close button: the last of the caption buttons at the top right.
xdotool mousemove $((X + WIDTH - 23)) $((Y + 16)) click 1
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running 10 s after its close button"
wait "$pid"
status=$?
pid=""
[[ $status -eq 0 ]] || fail "ended with status $status"

written=$(find "$root" "$work/cwd" -newer "$work/started" -mindepth 1)
[[ -z $written ]] || fail "wrote outside the user's folders: $written"
echo "installed program started and closed"
