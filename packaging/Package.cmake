# Installation into a Debian-style tree and the .deb that CPack makes of it.

include(GNUInstallDirs)
set(KAVEL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kavelpad)

# Debian wants the manual page and the documents compressed, without a time stamp inside.
configure_file(packaging/kavelpad.1.in kavelpad.1 @ONLY)
set(KAVEL_GZIPPED)
foreach(file ${CMAKE_CURRENT_BINARY_DIR}/kavelpad.1 ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
    ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${name}.gz
    COMMAND gzip -9 -n -c ${file} > ${name}.gz
    DEPENDS ${file} VERBATIM)
  list(APPEND KAVEL_GZIPPED ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(kavel_docs ALL DEPENDS ${KAVEL_GZIPPED})

# The libraries are in the system's folders: the installed program looks nowhere else (no RUNPATH).
set_target_properties(kavelpad PROPERTIES INSTALL_RPATH "")
install(TARGETS kavelpad RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry is named after the AppStream id, which names it as its launchable.
install(FILES resources/org.kavelpad.KavelPad.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/org.kavelpad.KavelPad.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/kavelpad.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The 256-pixel picture is also the program's own window icon, hence its plain name.
foreach(size 16 32 48 64 128 256)
  set(png resources/kavelpad-${size}.png)
  if(size EQUAL 256)
    set(png resources/kavelpad.png)
  endif()
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME kavelpad.png)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kavelpad.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz
  DESTINATION ${KAVEL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavelpad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for hand-written web pages")
set(CPACK_PACKAGE_DESCRIPTION "\
Kavel Pad is a desktop editor for people who write their web pages by hand.
One window holds any number of documents. A menu of HTML and JavaScript
snippets opens on the right mouse button, the commonest tags are on the
function keys, and helper windows build frame sets, images, links and
formatted text and show a chart of the HTML colour codes. Find and replace
and printing are there too. Files keep their encoding (UTF-8, UTF-16
or Windows-1252) and their line breaks.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kavel Pad maintainers <maintainers@users.noreply.c-seed-7c070a3a.example>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
