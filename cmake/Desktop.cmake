# Desktop integration: the menu entry, the event-file type, the AppStream description, the manual
# pages and the package's documentation, installed under the GNU directories so the program
# installs like the other desktop programs of its users.
set(KZ_APP_ID org.example.KlimoZazaver)

# The version is the project's. The files that must spell it out themselves, the Debian changelog
# and the AppStream release list, are held against it here, so that a new version cannot ship
# with an old entry on top.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog kz_changelog_top LIMIT_COUNT 1)
if(NOT kz_changelog_top MATCHES "^klimo-zazaver \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with version ${PROJECT_VERSION}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/desktop/${KZ_APP_ID}.metainfo.xml kz_first_release
     REGEX "<release " LIMIT_COUNT 1)
if(NOT kz_first_release MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "the newest release of ${KZ_APP_ID}.metainfo.xml is not ${PROJECT_VERSION}")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/desktop/${KZ_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/${KZ_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/${KZ_APP_ID}.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The program's icon in the hicolor theme: the SVG source as the scalable icon and its renderings
# (scripts/make-icons) for the fixed sizes. The menu entry, the AppStream data and the event-file
# type name it by the application id.
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/MAINICON.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KZ_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/png/MAINICON-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${KZ_APP_ID}.png)
endforeach()

# Manual pages and the Debian changelog are installed compressed, as Debian wants them
# (gzip -n keeps the archives reproducible). The pages take the program's version from the
# project's, like the package and the about box.
find_program(KZ_GZIP gzip REQUIRED)
set(kz_compressed)
foreach(page klimo-zazaver.1 klimoctl.1 klimobox-sim.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND ${KZ_GZIP} -9nc ${PROJECT_BINARY_DIR}/man/${page} > ${PROJECT_BINARY_DIR}/man/${page}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND kz_compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${KZ_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
list(APPEND kz_compressed ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(kz_compressed_docs ALL DEPENDS ${kz_compressed})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/klimo-zazaver)
