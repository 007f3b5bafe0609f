# Every third-party dependency as an imported target, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
    libavformat libavcodec libavfilter libavutil libavdevice libswscale libswresample)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# Screen capture on Wayland sessions: the portal over D-Bus, the picture over PipeWire.
pkg_check_modules(SCREENCAST REQUIRED IMPORTED_TARGET gio-unix-2.0 libpipewire-0.3)
# Noise suppression on the microphone; loudness measured as EBU R128 when generating.
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(utf8cpp CONFIG QUIET)
if(NOT TARGET utf8cpp)
    find_path(UTFCPP_INCLUDE_DIR utf8.h PATH_SUFFIXES utf8cpp REQUIRED)
    add_library(utf8cpp INTERFACE IMPORTED)
    target_include_directories(utf8cpp INTERFACE ${UTFCPP_INCLUDE_DIR})
endif()
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets UiTools)
