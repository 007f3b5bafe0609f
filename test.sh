#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private Xvfb + PulseAudio.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" RelWithDebInfo
cd "$root/build"
"$root/scripts/test-env.sh" ctest --output-on-failure -j2 "$@"
