#!/usr/bin/env bash
# Builds a Release and makes the Debian package of it: scripts/package.sh [OUT_DIR]
# The .deb lands in OUT_DIR (default: the current folder); install it with
# `sudo apt install ./quillcast_*.deb`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-.}")
build="$root/build-release"  # the folder ./run.sh builds, with the same options

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build" Release -DQUILLCAST_TESTS=OFF -DQUILLCAST_BENCH=OFF

staging=$(mktemp -d /tmp/quillcast-package-XXXXXX)
trap 'rm -rf "$staging"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -B "$staging" >"$staging/cpack.log" 2>&1; then
    cat "$staging/cpack.log"
    exit 1
fi
mkdir -p "$out"
for deb in "$staging"/*.deb; do
    mv "$deb" "$out/"
    echo "$out/$(basename "$deb")"
done
