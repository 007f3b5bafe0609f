#!/usr/bin/env bash
# Screenshots of the main window on each tab and page and of the login window, for looking
# at the program as a user does:
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]      (defaults: build, build/screenshots)
# Without a display it runs itself inside scripts/test-env.sh (Xvfb with a tray, CJK font).
# The program runs with a throwaway HOME, so no real settings are touched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$(realpath -m "${2:-$build/screenshots}")
if [[ -z "${DISPLAY:-}" ]]; then
    exec "$root/scripts/test-env.sh" "$0" "$build" "$out"
fi
mkdir -p "$out"
home=$(mktemp -d /tmp/quillcast-shots-XXXXXX)
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home" "$build/quillcast" >"$out/quillcast.log" 2>&1 &
app=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillcast$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
# Park the pointer where it hovers over nothing.
park() { xdotool mousemove 5 5; sleep 0.4; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; park; }
shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }

park
shot main-record
click 305 32 && shot main-edit
click 189 100 && shot main-edit-editfiles
click 393 32 && shot main-setting-param
for i in 1 2 3; do click 84 $((102 + i * 48)) && shot "main-setting-page$i"; done
click 697 32 && sleep 0.5 && shot login
