#!/usr/bin/env bash
# Makes the Debian package of a build folder with cpack and checks what a user's apt and
# desktop will see: its fields, its files, the desktop entry. Leaves the package unpacked
# in SCRATCH/root for start_installed.sh.
#   check_package.sh BUILD_DIR SCRATCH VERSION
set -uo pipefail
build=$1 scratch=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch"
if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/cpack" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
debs=("$scratch"/cpack/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made ${debs[*]}"; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "quillcast_${version}_${arch}.deb" ]] || fail "file name $(basename "$deb")"

# --- Fields ---
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quillcast ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), project $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) =~ ^.+\ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[[ $description == *Quillcast* && $description == *微课* ]] ||
    fail "Description is not in English and Chinese: $description"

# The package names of a relation field, one a line, without versions or alternatives.
names() { field "$1" | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/^ +//; s/ +$//; /^$/d'; }
depends=$(names Depends)
# The run-time package of each library the program needs, as Debian 12 names them.
for pattern in '^ffmpeg$' '^libavformat[0-9]+$' '^libavcodec[0-9]+$' '^libavfilter[0-9]+$' \
    '^libavutil[0-9]+$' '^libavdevice[0-9]+$' '^libswscale[0-9]+$' \
    '^libqt6core6$' '^libqt6gui6$' '^libqt6widgets6$' '^libqt6svg6$' '^libsdl2-' \
    '^libcurl4$' '^libssl3$' '^libtinyxml2-[0-9]+$' '^libjsoncpp[0-9]+$'; do
    grep -Eq "$pattern" <<<"$depends" || fail "Depends has no $pattern: $(field Depends)"
done
grep -q -- '-dev$' <<<"$depends" && fail "Depends names a development package: $(field Depends)"
names Recommends | grep -qx libreoffice-impress || fail "Recommends: $(field Recommends)"
# apt takes it here, where the build installed every library the program links: each
# dependency names a real package in a version that exists.
plan=$(apt-get -s install --no-install-recommends "$deb" 2>&1) || fail "apt refuses it: $plan"

# --- Files ---
listing=$(dpkg-deb -c "$deb")
paths=$(awk '{print $NF}' <<<"$listing" | sed 's|^\./|/|')
for wanted in /usr/bin/quillcast /usr/share/applications/example.quillcast.Quillcast.desktop \
    /usr/share/icons/hicolor/scalable/apps/quillcast.svg; do
    grep -qx "$wanted" <<<"$paths" || fail "no $wanted in the package"
done
strays=$(grep -Ev '^/usr/(|bin/.*|share/.*)$|^/$' <<<"$paths")
[[ -z $strays ]] || fail "files outside /usr/bin and /usr/share (/usr/local, a build folder): $strays"
awk '$2 != "root/root" {bad = 1} END {exit bad}' <<<"$listing" || fail "files not owned by root"
grep -Eq '^-rwxr-xr-x .* \./usr/bin/quillcast$' <<<"$listing" || fail "/usr/bin/quillcast mode"

root="$scratch/root"
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
binary="$root/usr/bin/quillcast"
# Debug information stays in the build; the program finds its libraries like any other.
file -b "$binary" | grep -q 'not stripped' && fail "/usr/bin/quillcast is not stripped"
runpath=$(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')
[[ -z $runpath ]] || fail "library search path in the program: $runpath"
missing=$(ldd "$binary" | grep 'not found')
[[ -z $missing ]] || fail "libraries not found: $missing"

# --- Desktop entry ---
entry="$root/usr/share/applications/example.quillcast.Quillcast.desktop"
# Hints too: each one is something a menu shows wrongly.
report=$(desktop-file-validate "$entry" 2>&1)
[[ $? -eq 0 && -z $report ]] || fail "desktop-file-validate: $report"
key() { sed -n "s/^$1=//p" "$entry"; }
exec_name=$(key Exec | awk '{print $1}')
[[ -x "$root/usr/bin/$exec_name" ]] || fail "Exec=$(key Exec) is not the packaged program"
icon=$(key Icon)
compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null || fail "no icon named Icon=$icon"

[[ $failures -eq 0 ]] || exit 1
echo "package $(basename "$deb") checked"
