#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private Xvfb + PulseAudio,
# the Wayland screen tests inside a private headless Wayland desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" RelWithDebInfo
cd "$root/build"
"$root/scripts/test-env.sh" ctest --output-on-failure -j2 -LE wayland "$@"
# The Wayland screen tests run in a headless Wayland desktop of their own.
"$root/scripts/wayland-env.sh" ctest --output-on-failure -L wayland "$@"
