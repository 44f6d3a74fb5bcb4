# What `cmake --install` lays out, and the Debian package CPack builds from it.
# The programs find the site configuration relative to themselves (PREFIX/etc/trm440,
# or /etc/trm440 for a /usr install), so the layout works under any prefix.

install(TARGETS tr441 trm440 trmctl trm440-sim trm440-mqtt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The site configuration and the service's configuration are the administrator's to
# edit: /etc/trm440 for a /usr install (the package, where they are conffiles that an
# upgrade keeps), else PREFIX/etc/trm440. Decided at install time, as CPack installs
# with the prefix /usr.
set(TRM_CONFIG_FILES ${CMAKE_SOURCE_DIR}/config/trm440.ini ${CMAKE_SOURCE_DIR}/packaging/trm440-mqtt.ini)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(trm_config_dir /etc/trm440)
  else()
    set(trm_config_dir \"\${CMAKE_INSTALL_PREFIX}/etc/trm440\")
  endif()
  file(INSTALL ${TRM_CONFIG_FILES} DESTINATION \"\${trm_config_dir}\")
")
install(FILES packaging/tr441.desktop packaging/trm440.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/trm440.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Manual pages compressed, as Debian keeps them (man reads them as they are).
set(TRM_MAN_PAGES tr441 trm440 trmctl trm440-sim trm440-mqtt)
foreach(page ${TRM_MAN_PAGES})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1 > ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1
    VERBATIM)
  list(APPEND TRM_COMPRESSED_MAN_PAGES ${compressed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${TRM_COMPRESSED_MAN_PAGES})
install(FILES ${TRM_COMPRESSED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The MQTT service's unit, not enabled by the package.
install(FILES packaging/trm440-mqtt.service DESTINATION lib/systemd/system)
install(FILES packaging/completion/trmctl DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trm440)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Seed 4a8b04e5 maintainers <maintainers@users.noreply.c-seed-4a8b04e5.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control and service program for TRM440 vacuum controllers")
# Lines of the long description stay under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "TR441 and TRM440 run a TRM440-family vacuum controller over a serial line or"
    "TCP: live pressure, modes, settings, log files, firmware update and service."
    "Includes trmctl, a command-line front end, trm440-mqtt, a service that"
    "publishes controllers to an MQTT broker, and trm440-sim, a controller"
    "simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The two configuration files under /etc are conffiles: an upgrade keeps local edits.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/conffiles)
# Installed programs carry no debug information, and with it no build-tree paths.
set(CPACK_STRIP_FILES ON)
include(CPack)
