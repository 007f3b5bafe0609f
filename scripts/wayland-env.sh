#!/usr/bin/env bash
# Runs a command inside a private headless Wayland desktop whose screen-cast portal works
# without a person: PipeWire and WirePlumber, sway on one 1920x1080 headless output
# (software rendering), the permission store, the portal backend rebuilt by
# scripts/build-portal-backend.sh (choosing that output by itself) and xdg-desktop-portal,
# all on a private session bus. Everything started here is stopped when the command ends.
#   scripts/wayland-env.sh COMMAND [ARGS...]
# The command sees WAYLAND_DISPLAY, SWAYSOCK, XDG_SESSION_TYPE=wayland, no DISPLAY, and
# QUILLCAST_WAYLAND_OUTPUT (the output's name, for swaymsg). Its exit status is the
# command's, or 1 when the desktop could not be brought up.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
backend=$("$root/scripts/build-portal-backend.sh" --path)
[[ -x $backend ]] || { echo "wayland-env: no portal backend; run scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d /tmp/quillcast-wayland-XXXXXX)
chmod 700 "$work"
names=() pids=() swaydir="" command=""
cleanup() {
    local i
    [[ -n $command ]] && kill "$command" 2>/dev/null
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || continue
        for _ in $(seq 60); do kill -0 "${pids[$i]}" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "${pids[$i]}" 2>/dev/null
    done
    wait 2>/dev/null
    [[ -n $swaydir ]] && rm -rf "$swaydir"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# start NAME COMMAND...: a daemon in the background, its output in $work/NAME.log.
start() {
    local name=$1; shift
    "$@" </dev/null >"$work/$name.log" 2>&1 &
    names+=("$name"); pids+=($!)
}
# ready NAME CHECK...: waits up to 15 s for CHECK to succeed while the last daemon lives.
ready() {
    local name=$1; shift
    local last=${pids[${#pids[@]} - 1]}
    for _ in $(seq 300); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$last" 2>/dev/null || break
        sleep 0.05
    done
    echo "wayland-env: $name did not start" >&2
    tail -n 20 "$work/$name.log" >&2
    exit 1
}
on_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

mkdir -p "$work/config" "$work/data" "$work/state" "$work/cache"
export XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export XDG_CURRENT_DESKTOP=sway XDG_SESSION_DESKTOP=sway XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK PIPEWIRE_REMOTE

# A session bus without service folders: nothing starts behind our back (no document
# portal with its FUSE mount); every daemon is started, and stopped, here.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
start dbus dbus-daemon --nofork --config-file="$work/bus.conf"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
ready dbus test -S "$work/bus"

# PipeWire for video only: no sound cards, cameras or Bluetooth.
mkdir -p "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/60-headless.lua"
echo 'bluez_monitor.enabled = false' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/60-headless.lua"
start pipewire pipewire
ready pipewire test -S "$work/pipewire-0"
start wireplumber wireplumber
ready wireplumber sh -c 'pw-cli ls Client | grep -q "application.name = \"WirePlumber\""'

# sway refuses to run as root: then it runs as nobody, with a socket folder of its own.
swayuser=()
if [[ $(id -u) -eq 0 ]]; then
    swaydir=$(mktemp -d /tmp/quillcast-sway-XXXXXX)
    chown nobody:nogroup "$swaydir"
    swayuser=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
else
    swaydir=$work/sway
    mkdir -p "$swaydir"
fi
chmod 700 "$swaydir"
printf 'xwayland disable\noutput * mode 1920x1080@60Hz position 0 0 bg #000000 solid_color\n' \
    >"$work/sway.conf"
chmod 644 "$work/sway.conf"
cp "$work/sway.conf" "$swaydir/sway.conf"
export SWAYSOCK=$swaydir/sway-ipc.sock
start sway env HOME="$swaydir" XDG_RUNTIME_DIR="$swaydir" XDG_CONFIG_HOME="$swaydir" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman SWAYSOCK="$SWAYSOCK" "${swayuser[@]}" sway -c "$swaydir/sway.conf"
ready sway swaymsg -t get_outputs
for socket in "$swaydir"/wayland-*; do [[ -S $socket ]] && export WAYLAND_DISPLAY=$socket && break; done
[[ -n ${WAYLAND_DISPLAY:-} ]] || { echo "wayland-env: sway made no Wayland socket" >&2; exit 1; }
output=$(swaymsg -t get_outputs -r | sed -n 's/^ *"name": "\(.*\)",$/\1/p' | head -n 1)
export QUILLCAST_WAYLAND_OUTPUT=$output

start permission-store /usr/libexec/xdg-permission-store --replace
ready permission-store on_bus org.freedesktop.impl.portal.PermissionStore
mkdir -p "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
printf '[screencast]\noutput_name=%s\nchooser_type=none\n' "$output" \
    >"$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
start portal-backend "$backend" -l INFO -c "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
ready portal-backend on_bus org.freedesktop.impl.portal.desktop.wlr
# The portal exports its screen-cast interface once it has matched the backend to the
# desktop (the backend's .portal file names sway).
start portal /usr/libexec/xdg-desktop-portal
ready portal gdbus call --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.ScreenCast version

export QUILLCAST_TEST_ENV=1
"$@" &
command=$!
wait "$command"
status=$?
command=""
exit $status
