#!/usr/bin/env bash
# Builds the screen-cast portal backend that scripts/wayland-env.sh runs: Debian 12's
# xdg-desktop-portal-wlr 0.7.0, rebuilt from Debian's source package with one check removed.
# The packaged 0.7.0 refuses to cast unless the compositor offers a DMA-BUF format, which a
# machine without a GPU (wlroots drawing with pixman) never does; shared memory alone is
# enough for the rest of it.
#   scripts/build-portal-backend.sh           build once; later runs do nothing
#   scripts/build-portal-backend.sh --path    print where the binary is (or will be)
# The system's apt sources are left alone: the source package comes through a private apt
# state folder. Build dependencies are installed with apt-get (as root or through sudo).
set -euo pipefail

version=0.7.0
cache=${QUILLCAST_TOOLS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quillcast-tools}
binary=$cache/xdg-desktop-portal-wlr-$version-shm/xdg-desktop-portal-wlr
if [[ ${1:-} == --path ]]; then echo "$binary"; exit 0; fi
[[ -x $binary ]] && exit 0

started=$SECONDS
needs=(meson ninja-build pkg-config gcc patch xz-utils libwayland-dev wayland-protocols
       libpipewire-0.3-dev libinih-dev libsystemd-dev libgbm-dev libdrm-dev debian-archive-keyring)
missing=()
for p in "${needs[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d /tmp/quillcast-portal-build-XXXXXX)
trap 'rm -rf "$work"' EXIT
# The repository this machine's bookworm packages come from, as a deb-src entry of our own.
repo=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' |
       awk '$2 == "bookworm" && $3 == "deb" { print $1; exit }')
[[ -n $repo ]] || { echo "build-portal-backend: no bookworm repository in the apt sources" >&2; exit 1; }
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" "$work/src"
printf 'Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$repo" >"$work/apt/parts/src.sources"
apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts"
     -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
     -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
apt-get "${apt[@]}" -q update >/dev/null
(cd "$work/src" && apt-get "${apt[@]}" -q source --download-only "xdg-desktop-portal-wlr=$version-1" >/dev/null)
tar -C "$work/src" -xf "$work/src/xdg-desktop-portal-wlr_$version.orig.tar.xz"
cd "$work/src/xdg-desktop-portal-wlr-$version"

# Accept a compositor that offers shared-memory buffers only.
patch -p1 --quiet <<'PATCH'
--- a/src/screencast/screencast.c
+++ b/src/screencast/screencast.c
@@ -196,9 +196,7 @@
 	wl_display_dispatch(cast->ctx->state->wl_display);
 	wl_display_roundtrip(cast->ctx->state->wl_display);
 
-	if (cast->screencopy_frame_info[WL_SHM].format == DRM_FORMAT_INVALID ||
-			(cast->ctx->state->screencast_version >= 3 &&
-			 cast->screencopy_frame_info[DMABUF].format == DRM_FORMAT_INVALID)) {
+	if (cast->screencopy_frame_info[WL_SHM].format == DRM_FORMAT_INVALID) {
 		logprint(INFO, "wlroots: unable to receive a valid format from wlr_screencopy");
 		return -1;
 	}
PATCH
meson setup build -Dsystemd=disabled -Dman-pages=disabled -Dbuildtype=release >/dev/null
ninja -C build >/dev/null
mkdir -p "$(dirname "$binary")"
install -m 755 build/xdg-desktop-portal-wlr "$binary.tmp"
mv "$binary.tmp" "$binary"
echo "build-portal-backend: built $binary in $((SECONDS - started)) s"
