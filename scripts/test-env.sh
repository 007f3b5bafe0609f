#!/usr/bin/env bash
# Runs a command inside a private desktop: Xvfb (1920x1080x24) with a window manager
# (openbox), a system tray (trayer) and a private PulseAudio with a null sink (the
# computer's sound, default sink) and a sine source (a microphone). Everything started here is stopped when the command ends.
#   scripts/test-env.sh COMMAND [ARGS...]
set -uo pipefail

work=$(mktemp -d /tmp/quillcast-env-XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    [[ -n "${PULSE_PID:-}" ]] && kill "$PULSE_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number: the first without a lock file.
display=90
while [[ -e /tmp/.X${display}-lock || -e /tmp/.X11-unix/X${display} ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -ac >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

# A real window manager, as users have: stacking, focus, moving and decorations are its
# business, and a test without one hides what it does to the windows.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

trayer --edge bottom --align right --widthtype pixel --width 200 --height 32 \
    --SetDockType true --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)

# PulseAudio refuses to run as root unless in system mode; a private per-user daemon with
# its own runtime folder works for both root and normal users when started this way.
export PULSE_RUNTIME_PATH="$work/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
cat >"$work/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native
load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers
load-module module-sine-source source_name=sine frequency=440 rate=48000
set-default-sink speakers
set-default-source sine
PA
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --system=false -F "$work/pulse.pa" >"$work/pulse.log" 2>&1 &
PULSE_PID=$!
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start"; cat "$work/pulse.log"; exit 1; }

# An X11 session, also when started from a Wayland desktop.
export XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY
export QUILLCAST_TEST_ENV=1
"$@"
