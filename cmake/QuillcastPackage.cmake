# The Debian package, made by CPack from the install rules: scripts/package.sh, or
# `cpack -G DEB` in a configured build folder.
set(QUILLCAST_PACKAGE_MAINTAINER "Quillcast developers <maintainers@quillcast.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillcast)
set(CPACK_PACKAGE_VENDOR Quillcast)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build's debug information stays in the build folder; users get a lean program.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${QUILLCAST_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record, edit and upload short teaching videos")
set(CPACK_PACKAGE_DESCRIPTION [=[
Quillcast records the screen (whole or an area), a slide show or a camera,
with a microphone or the computer's sound, into MP4 (H.264 and AAC),
optionally with the camera laid into a corner. It keeps a history of the
recordings, edits them on a multi-lane timeline with preview, generates the
finished video and uploads it to a course platform with a resumable upload.

Quillcast 是教师制作微课视频的桌面程序：录制屏幕（全屏或区域）、PPT
放映或摄像头，同时录制麦克风或电脑声音，生成 MP4 视频，可将摄像头画面叠加
在角落；保存录制历史，在多轨时间线上剪辑并预览，生成成品视频，并以断点续传
方式上传到课程平台。]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the program links come from dpkg-shlibdeps; these it only starts or loads
# at run time: the converter tool, and Qt's SVG image plug-in that draws every skin icon.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libqt6svg6")
# Slide shows run in LibreOffice Impress; the skins' Chinese text wants a CJK font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-impress, fonts-noto-cjk")

include(CPack)
