include(GNUInstallDirs)

# The window program's AppStream id, reverse-DNS as software centres ask: it names both the
# desktop entry and the metainfo file that describes the program.
set(QV_APP_ID org.example.QVHostPluginScanner)

install(TARGETS qv-host-plugin-scanner qv-host-plugin-scanner-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/${QV_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/${QV_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
        RENAME qv-host-plugin-scanner.png)
install(FILES resources/bash-completion/qv-host-plugin-scanner-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
