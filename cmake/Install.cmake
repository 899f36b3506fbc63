include(GNUInstallDirs)

install(TARGETS qv-host-plugin-scanner qv-host-plugin-scanner-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/qv-host-plugin-scanner.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
        RENAME qv-host-plugin-scanner.png)
