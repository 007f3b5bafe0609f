# The Debian package, made by CPack from the install rules: scripts/package.sh, or
# `cpack -G DEB` in a configured build folder.
set(QUILLCAST_PACKAGE_MAINTAINER "Quillcast developers <maintainers@quillcast.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(QUILLCAST_HOMEPAGE "https://quillcast.example/" CACHE STRING "The project's web site")
# Software centres fetch screenshots from the web; the site serves the pictures of
# packaging/screenshots under this address, one folder per version.
set(QUILLCAST_SCREENSHOTS_URL "https://quillcast.example/screenshots"
    CACHE STRING "Where the site serves the screenshots, without the version folder")

# lintian (tests/package) reports no error and no warning. Informational tags kept:
# hardening-no-bindnow and hardening-no-fortify-functions (the build uses its own flags, not
# dpkg-buildflags), binary-has-unneeded-section (CPack strips without removing .comment).

# The desktop entry and the AppStream metainfo carry the same reverse-DNS id, which is also
# the program's desktop file name (ui/DesktopApp.cpp): the desktop matches its windows and
# software centres list it by that id.
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
set(app_id example.quillcast.Quillcast)
install(FILES ${packaging}/${app_id}.desktop DESTINATION share/applications)
install(FILES ${packaging}/copyright DESTINATION share/doc/quillcast)
# Made by scripts/screenshots.sh; the metainfo names them under QUILLCAST_SCREENSHOTS_URL.
install(DIRECTORY ${packaging}/screenshots/ DESTINATION share/quillcast/screenshots
    FILES_MATCHING PATTERN "*.png")

# Compressed without name and time stamp: the same source gives the same package.
configure_file(${packaging}/quillcast.1 ${generated}/man/quillcast.1 @ONLY)
add_custom_command(OUTPUT ${generated}/quillcast.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${generated}/man/quillcast.1 ${generated}/quillcast.1
    COMMAND gzip -9nf ${generated}/quillcast.1
    DEPENDS ${generated}/man/quillcast.1 VERBATIM)
add_custom_target(quillcast_man_page ALL DEPENDS ${generated}/quillcast.1.gz)
install(FILES ${generated}/quillcast.1.gz DESTINATION share/man/man1)

# The change log and the release list come from git at every build (a fraction of a second), so
# a new commit or tag reaches the package without configuring again.
set(RELEASES "@RELEASES@")  # filled in by release-history.sh
configure_file(${packaging}/${app_id}.metainfo.xml.in ${generated}/metainfo/${app_id}.metainfo.xml.in
    @ONLY)
add_custom_target(quillcast_release_history ALL
    COMMAND bash ${packaging}/release-history.sh ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
        ${QUILLCAST_PACKAGE_MAINTAINER} ${generated}/metainfo/${app_id}.metainfo.xml.in ${generated}
    BYPRODUCTS ${generated}/changelog.gz ${generated}/${app_id}.metainfo.xml
    COMMENT "Change log and releases from git" VERBATIM)
# A native package (its version has no Debian revision): changelog.gz, not changelog.Debian.gz.
install(FILES ${generated}/changelog.gz DESTINATION share/doc/quillcast)
install(FILES ${generated}/${app_id}.metainfo.xml DESTINATION share/metainfo)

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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLCAST_HOMEPAGE})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The libraries the program links come from dpkg-shlibdeps; these it only starts or loads
# at run time: the converter tool, Qt's SVG image plug-in that draws every skin icon, and
# Qt's own translations, without which Qt's dialogs would be English in a Chinese program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libqt6svg6, qt6-translations-l10n")
# Slide shows run in LibreOffice Impress; the skins' Chinese text wants a CJK font; a desktop
# that asks Qt for the portal's file chooser (QT_QPA_PLATFORMTHEME=xdgdesktopportal) gets
# it only with the portal theme plug-in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-impress, fonts-noto-cjk, qt6-xdgdesktopportal-platformtheme")

include(CPack)
