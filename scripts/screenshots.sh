#!/usr/bin/env bash
# Screenshots of the main window on each tab and page, of a message box, of Qt's file dialog, of a screen
# recording with its control bar, of the editor, of the login window and of the camera page, for looking at the
# program as a user does:
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]      (defaults: build, build/screenshots)
# OUT_DIR/appstream/ gets the pictures that software centres show (main-window.png,
# recording-bar.png, editor.png); copy them to packaging/screenshots/ when the windows change.
# Without a display it runs itself inside scripts/test-env.sh (Xvfb with a tray, CJK font).
# The program runs with a throwaway HOME and a Chinese locale, so no real settings are
# touched and the desktop is the one of its users.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$(realpath -m "${2:-$build/screenshots}")
if [[ -z "${DISPLAY:-}" ]]; then
    exec "$root/scripts/test-env.sh" "$0" "$build" "$out"
fi
mkdir -p "$out/appstream"
home=$(mktemp -d /tmp/quillcast-shots-XXXXXX)
trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home" LANG=zh_CN.UTF-8 "$build/quillcast" >"$out/quillcast.log" 2>&1 &
app=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillcast$' | head -1)
geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }  # X, Y, WIDTH, HEIGHT
geometry
# Park the pointer where it hovers over nothing.
park() { xdotool mousemove 5 5; sleep 0.4; }
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; park; }
shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
# Pictures for software centres: no metadata, so that the same windows give the same files.
store_shot() {  # name [import options...]
    local name=$1
    shift
    import "$@" -strip -define png:exclude-chunks=date,time "$out/appstream/$name.png"
    echo "$out/appstream/$name.png"
}
# A visible window of the program of that size (the record page, the file dialog).
window_sized() {
    for _ in $(seq 100); do
        for id in $(xdotool search --all --onlyvisible --pid "$app" --name '' 2>/dev/null); do
            [[ $(xdotool getwindowgeometry "$id" | awk '/Geometry/ {print $2}') == "$1" ]] &&
                { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    echo "no window of $1" >&2
    return 1
}

park
shot main-record
store_shot main-window -window "$window"
click 305 32 && shot main-edit
click 189 100 && shot main-edit-editfiles
click 393 32 && shot main-setting-param
for i in 1 2 3; do click 84 $((102 + i * 48)) && shot "main-setting-page$i"; done

# The screen recording page and its folder chooser: Qt's own dialog here, in Chinese.
click 216 32
click 218 388
window_sized 600x430 >/dev/null
sleep 0.5
shot record-screen
# A check that fails: its message over the page; then a name again for the lesson below.
click 499 397
xdotool key ctrl+a BackSpace
click 656 522
sleep 1
shot message-box
xdotool key Return
sleep 0.5
click 499 397
xdotool type lesson3
click 666 444
sleep 1.5
shot file-dialog
xdotool key Escape
sleep 0.5

# A lesson on the desktop, recorded; the control bar shows the time while it runs.
lesson="$home/lesson.png"
convert -size 1920x1080 xc:'#f4f1ea' -fill '#2b5d8a' -draw 'rectangle 0,0 1920,150' \
    -font Noto-Sans-CJK-SC-Bold -pointsize 64 -fill white -annotate +120+100 '第三课　勾股定理' \
    -font Noto-Sans-CJK-SC -pointsize 48 -fill '#333333' \
    -annotate +120+300 '直角三角形两条直角边的平方和' -annotate +120+380 '等于斜边的平方：' \
    -font Noto-Sans-CJK-SC-Bold -pointsize 110 -fill '#c0392b' -annotate +180+580 'a² + b² = c²' \
    -stroke '#2b5d8a' -strokewidth 8 -fill none -draw 'polygon 1150,850 1650,850 1150,450' \
    -strokewidth 4 -draw 'polyline 1150,800 1200,800 1200,850' -stroke none \
    -fill '#333333' -font Noto-Sans-CJK-SC -pointsize 56 \
    -annotate +1380+920 'a' -annotate +1080+670 'b' -annotate +1420+630 'c' "$lesson"
display -window root "$lesson" || true  # it sets the background, then reports failure
click 656 522
sleep 9  # the countdown, then a few seconds of the lesson
shot recording
store_shot recording-bar -window root
xdotool key F10
sleep 3

# The recording in the editor: its row on the recordings' tab, then its edit button.
geometry
click 305 32
click 78 99
click 726 240
editor=""
for _ in $(seq 100); do
    editor=$(xdotool getactivewindow 2>/dev/null || true)
    [[ -n $editor && $editor != "$window" ]] && break
    sleep 0.1
done
[[ $editor != "$window" ]] || { echo "the editor did not open" >&2; exit 1; }
sleep 5  # the first picture of the preview
shot editor
store_shot editor -window "$editor"
eval "$(xdotool getwindowgeometry --shell "$editor" | sed 's/^/EDITOR_/')"
xdotool mousemove $((EDITOR_X + EDITOR_WIDTH - 24)) $((EDITOR_Y + 21)) click 1
park
sleep 1
shot editor-close
xdotool key Return  # "是否退出编辑?": yes
sleep 1

geometry
click 697 32 && sleep 0.5 && shot login
xdotool key Escape
sleep 0.5

# The camera page (the test desktop has no camera: its preview stays dark).
geometry
click 216 32
click 681 388
sleep 2
shot record-camera
