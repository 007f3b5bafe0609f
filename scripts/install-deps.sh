#!/usr/bin/env bash
# Installs the Debian 12 packages Quillcast needs to build, run and test.
# Does nothing when everything is already present; uses sudo when not root.
set -euo pipefail

packages=(
    # build
    cmake ninja-build pkg-config g++ clang libclang-rt-14-dev ccache
    # media framework and the converter tool
    ffmpeg libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev
    libavdevice-dev libswscale-dev libswresample-dev
    # other libraries
    libsdl2-dev libcurl4-openssl-dev libssl-dev libtinyxml2-dev libjsoncpp-dev
    libutfcpp-dev qt6-base-dev qt6-tools-dev libqt6opengl6-dev qt6-svg-dev libx11-dev
    # the microphone's noise suppression and the loudness measurement of a generation
    libwebrtc-audio-processing-dev libebur128-dev
    # tests
    libgtest-dev libgmock-dev libcpp-httplib-dev xvfb xauth openbox trayer xdotool x11-utils x11-xserver-utils
    pulseaudio pulseaudio-utils fonts-noto-cjk imagemagick dbus-x11
    libreoffice-impress  # the slide-show recording runs a presentation in Impress
    espeak-ng  # bench/sound speaks its sentence
    openssl curl  # the network tests check AES with openssl; bench/upload compares with curl
    # the media tests ask GStreamer how long a finished file is
    gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good gstreamer1.0-libav
    # the Debian package: cpack's DEB generator, dpkg-shlibdeps, the desktop entry's validator,
    # Debian's package checker, the AppStream validator, the manual page's formatter, and git
    # for the change log, which is made from the history
    dpkg-dev desktop-file-utils lintian appstream man-db git
    # Qt's own dialogs and buttons in Chinese (the package depends on it too)
    qt6-translations-l10n
    # screen capture on Wayland sessions: the portal's D-Bus calls (GIO) and PipeWire
    libglib2.0-dev libpipewire-0.3-dev
    # the headless Wayland test desktop (scripts/wayland-env.sh); the portal backend it runs
    # is rebuilt by scripts/build-portal-backend.sh
    sway xdg-desktop-portal xdg-desktop-portal-wlr pipewire pipewire-bin wireplumber
    dbus-daemon dbus-bin libglib2.0-bin util-linux
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
"$(dirname "$0")/build-portal-backend.sh"
