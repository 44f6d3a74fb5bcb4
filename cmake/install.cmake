# What `cmake --install` lays out, and the Debian package CPack builds from it.
# The programs find the site configuration at ../share/trm440/trm440.ini relative
# to themselves, so the layout works under any prefix.

install(TARGETS tr441 trm440 trmctl trm440-sim trm440-mqtt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES config/trm440.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/trm440)
install(FILES packaging/tr441.desktop packaging/trm440.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/trm440.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/man/tr441.1 packaging/man/trm440.1 packaging/man/trmctl.1 packaging/man/trm440-sim.1
        packaging/man/trm440-mqtt.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The MQTT service's unit, not enabled by the package, and an example of its configuration.
install(FILES packaging/trm440-mqtt.service DESTINATION lib/systemd/system)
install(FILES packaging/trm440-mqtt.ini DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES packaging/completion/trmctl DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trm440)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TRM440 PC program team <trm440@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control and service program for TRM440 vacuum controllers")
set(CPACK_PACKAGE_DESCRIPTION
    "TR441 and TRM440 run a TRM440-family vacuum controller over a serial line or TCP: live pressure, modes, settings, log files, firmware update and service. Includes trmctl, a command-line front end, trm440-mqtt, a service that publishes controllers to an MQTT broker, and trm440-sim, a controller simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Installed programs carry no debug information, and with it no build-tree paths.
set(CPACK_STRIP_FILES ON)
include(CPack)
