# Installation layout and the Debian package (CPack). The program reads set.ini beside
# its real path, so it lives in lib/capture with bin/capture a link to it, and that
# set.ini is a link to the administrator's copy in /etc/capture (a conffile).
include(GNUInstallDirs)

set(CAPTURE_APP_ID org.vorn.capture)
set(CAPTURE_PRIVATE_DIR ${CMAKE_INSTALL_PREFIX}/lib/capture)
set(CAPTURE_SETINI ${CMAKE_INSTALL_FULL_SYSCONFDIR}/capture/set.ini)
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS capture RUNTIME DESTINATION lib/capture)
install(FILES app/set.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/capture)

# The links are made in the build tree and installed as links. Within /usr a relative
# link; from /usr to /etc an absolute one (Debian policy 10.5).
file(MAKE_DIRECTORY ${staged}/bin ${staged}/lib)
file(CREATE_LINK ../lib/capture/capture ${staged}/bin/capture SYMBOLIC)
file(CREATE_LINK ${CAPTURE_SETINI} ${staged}/lib/set.ini SYMBOLIC)
install(FILES ${staged}/bin/capture DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${staged}/lib/set.ini DESTINATION lib/capture)

install(FILES ${pkg}/${CAPTURE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/${CAPTURE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg}/icons/${CAPTURE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48x48 256x256)
  install(FILES ${pkg}/icons/${size}/${CAPTURE_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# Manual page and Debian changelog carry the version; compressed as Debian wants them:
# gzip -9 without a time stamp or name inside, so the package is reproducible. The
# changelog's date is the release's (SOURCE_DATE_EPOCH, which CMake's time stamp
# honours), else the configure time.
string(TIMESTAMP CAPTURE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${pkg}/capture.1 ${staged}/capture.1 @ONLY)
configure_file(${pkg}/changelog ${staged}/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(gzipped ${staged}/capture.1.gz ${staged}/changelog.Debian.gz)
add_custom_command(OUTPUT ${gzipped}
  COMMAND ${GZIP_PROGRAM} -9nc ${staged}/capture.1 > ${staged}/capture.1.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${staged}/changelog > ${staged}/changelog.Debian.gz
  DEPENDS ${staged}/capture.1 ${staged}/changelog
  VERBATIM)
add_custom_target(capture_docs ALL DEPENDS ${gzipped})
install(FILES ${staged}/capture.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${staged}/changelog.Debian.gz ${pkg}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/capture)
install(FILES ${pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME capture)

file(WRITE ${staged}/conffiles "${CAPTURE_SETINI}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME capture)
set(CPACK_PACKAGE_VERSION ${CAPTURE_VERSION})
set(CPACK_PACKAGE_CONTACT "Capture maintainers <maintainers@users.noreply.c-seed-900e02f7.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The forms' font and the Wayland platform plugin; X11 works without either.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-liberation2")
# CPack puts one space before each line of the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "live picture and length measurement for a measuring microscope
Capture drives the USB camera of a measuring microscope. It shows the live
camera picture, freezes one frame and opens it full-screen for measuring:
a grid in five colours, three lenses with their calibration labels, and the
distance between two clicked points in millimetres.
.
The frozen picture is saved as JPEG or BMP: as grabbed, resampled to the
screen's size, or as the measurement result with its labels.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${staged}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# xz as Debian's own packages. The binary's debug information goes to capture-dbgsym
# and the packaged binary is stripped by that step (CPACK_STRIP_FILES would strip it
# first and leave no debug package).
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
