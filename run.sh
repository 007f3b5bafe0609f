#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts Quillcast.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-release" Release -DQUILLCAST_TESTS=OFF -DQUILLCAST_BENCH=OFF
exec "$root/build-release/quillcast"
