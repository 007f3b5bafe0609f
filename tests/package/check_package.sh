#!/usr/bin/env bash
# Makes the Debian package of a build folder with cpack and checks what a user's apt and
# desktop, Debian's lintian and a software centre will see: its fields, its files, the
# desktop entry, the documents, the AppStream metainfo. Leaves the package unpacked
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
    '^libcurl4$' '^libssl3$' '^libtinyxml2-[0-9]+$' '^libjsoncpp[0-9]+$' \
    '^libwebrtc-audio-processing1$' '^libebur128-1$'; do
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
app_id=example.quillcast.Quillcast
for wanted in /usr/bin/quillcast /usr/share/applications/$app_id.desktop \
    /usr/share/icons/hicolor/scalable/apps/quillcast.svg /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/doc/quillcast/copyright /usr/share/doc/quillcast/changelog.gz \
    /usr/share/man/man1/quillcast.1.gz; do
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
entry="$root/usr/share/applications/$app_id.desktop"
# Hints too: each one is something a menu shows wrongly.
report=$(desktop-file-validate "$entry" 2>&1)
[[ $? -eq 0 && -z $report ]] || fail "desktop-file-validate: $report"
key() { sed -n "s/^$1=//p" "$entry"; }
exec_name=$(key Exec | awk '{print $1}')
[[ -x "$root/usr/bin/$exec_name" ]] || fail "Exec=$(key Exec) is not the packaged program"
icon=$(key Icon)
compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null || fail "no icon named Icon=$icon"

# --- What Debian's checker says: no error, no warning ---
report=$(lintian --fail-on error,warning "$deb" 2>&1)
status=$?
[[ $status -eq 0 ]] && ! grep -Eq '^[EW]: ' <<<"$report" || fail "lintian: $report"

# --- Documents ---
# gzip -9n: no file name and no time stamp in the header, so that builds are reproducible.
reproducible_gzip() {
    local header
    read -ra header < <(od -An -tu1 -N10 "$1")
    [[ ${header[0]} -eq 31 && ${header[1]} -eq 139 ]] && (((header[3] & 8) == 0)) &&
        [[ ${header[4]}${header[5]}${header[6]}${header[7]} == 0000 && ${header[8]} -eq 2 ]]
}
for file in usr/share/doc/quillcast/changelog.gz usr/share/man/man1/quillcast.1.gz; do
    reproducible_gzip "$root/$file" || fail "/$file is not compressed with gzip -9n"
done
[[ $(head -1 "$root/usr/share/doc/quillcast/copyright") == \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "copyright is not in the machine-readable format"
zcat "$root/usr/share/doc/quillcast/changelog.gz" >"$scratch/changelog"
[[ $(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1) == "$version" ]] ||
    fail "changelog: $(dpkg-parsechangelog -l "$scratch/changelog" 2>&1 | head -5)"
# man as a user runs it, on the package's pages; its sandbox is refused in some containers.
export MAN_DISABLE_SECCOMP=1 MANWIDTH=80
warnings=$(man --warnings -l "$root/usr/share/man/man1/quillcast.1.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "quillcast.1: $warnings"
page=$(MANPATH="$root/usr/share/man" man -P cat quillcast 2>&1)
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT XDG_CONFIG_HOME XDG_CACHE_HOME \
    RecordingJournal.xml Quillcast.lock WAYLAND_DISPLAY DISPLAY; do
    grep -q "$section" <<<"$page" || fail "man quillcast shows no $section: $page"
done

# --- What software centres read ---
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
# The tree as installed: the launchable desktop entry is there and agrees.
report=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $report"
tag() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$metainfo"; }
[[ $(tag id) == "$app_id" ]] || fail "metainfo id $(tag id)"
[[ $(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo") == "$app_id.desktop" ]] ||
    fail "metainfo launchable"
for lang in summary name; do
    grep -q "<$lang xml:lang=\"zh_CN\">" "$metainfo" || fail "no Chinese $lang in the metainfo"
done
grep -q '<content_rating type="oars-1.1">' "$metainfo" || fail "no content rating in the metainfo"
first_release=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | cut -d'"' -f2)
[[ $first_release == "$version" ]] || fail "newest release in the metainfo: $first_release"
# Each screenshot's address names a picture the package installs.
images=$(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo")
[[ $(wc -l <<<"$images") -eq 3 ]] || fail "screenshots: $images"
while read -r url; do
    [[ $url == https://*/"$version"/*.png ]] || fail "screenshot address $url"
    picture="$root/usr/share/quillcast/screenshots/$(basename "$url")"
    [[ $(file -b --mime-type "$picture" 2>/dev/null) == image/png ]] || fail "no picture for $url"
done <<<"$images"

[[ $failures -eq 0 ]] || exit 1
echo "package $(basename "$deb") checked"
