# Installation layout, as the Debian package (debian/) takes it. The program reads
# set.ini beside its real path, so it lives in lib/capture with bin/capture a link to
# it, and that set.ini is a link to the administrator's copy in /etc/capture (a
# conffile). The Debian changelog, copyright and lintian overrides are debian/'s.
include(GNUInstallDirs)

set(CAPTURE_APP_ID org.vorn.capture)
set(CAPTURE_PRIVATE_DIR ${CMAKE_INSTALL_PREFIX}/lib/capture)
set(CAPTURE_SETINI ${CMAKE_INSTALL_FULL_SYSCONFDIR}/capture/set.ini)
# Where the operator's guide is installed; the manual page and the AppStream
# metadata name it.
set(CAPTURE_GUIDE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/capture)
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
install(FILES ${pkg}/icons/${CAPTURE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48x48 256x256)
  install(FILES ${pkg}/icons/${size}/${CAPTURE_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

# The operator's guide: the README's operator's part with its pictures, as HTML when
# cmark-gfm is installed (the package always has it), else as Markdown.
find_program(CMARK_GFM_PROGRAM cmark-gfm)
if(CMARK_GFM_PROGRAM)
  set(CAPTURE_GUIDE operators-guide.html)
else()
  set(CAPTURE_GUIDE operators-guide.md)
  message(STATUS "cmark-gfm not found: the operator's guide is installed as Markdown")
endif()
add_custom_command(OUTPUT ${staged}/${CAPTURE_GUIDE}
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
          -DOUT=${staged}/${CAPTURE_GUIDE} -DCMARK=${CMARK_GFM_PROGRAM}
          -DVERSION=${CAPTURE_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/OperatorsGuide.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/OperatorsGuide.cmake
  VERBATIM)
# The manual page carries the version and names the guide, as the AppStream metadata
# does; compressed as Debian wants it: gzip -9 without a time stamp or name inside, so
# the package is reproducible.
string(REPLACE "-" "\\-" CAPTURE_GUIDE_PATH_ROFF ${CAPTURE_GUIDE_DIR}/${CAPTURE_GUIDE})
configure_file(${pkg}/capture.1 ${staged}/capture.1 @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${staged}/capture.1.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${staged}/capture.1 > ${staged}/capture.1.gz
  DEPENDS ${staged}/capture.1
  VERBATIM)
configure_file(${pkg}/${CAPTURE_APP_ID}.metainfo.xml ${staged}/${CAPTURE_APP_ID}.metainfo.xml
  @ONLY)
install(FILES ${staged}/${CAPTURE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

add_custom_target(capture_docs ALL DEPENDS ${staged}/capture.1.gz ${staged}/${CAPTURE_GUIDE})
install(FILES ${staged}/capture.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${staged}/${CAPTURE_GUIDE} DESTINATION ${CAPTURE_GUIDE_DIR})
file(GLOB guide_pictures ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${guide_pictures} DESTINATION ${CAPTURE_GUIDE_DIR}/docs)
