# The Debian package, made from the normal build with `cpack -G DEB` in the build folder:
# qv-host-plugin-scanner_<version>_<arch>.deb with both programs, the desktop entry, the
# AppStream metainfo, the icon, the man pages, the command line's bash completion and the
# documentation Debian asks for. Its dependencies are worked out from the programs
# themselves (dpkg-shlibdeps), plus the libraries JUCE opens at run time, which that
# cannot see.

set(QV_PACKAGE_MAINTAINER "QV Host Plugin Scanner developers <qv-host-plugin-scanner@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(QV_PACKAGE_NAME qv-host-plugin-scanner)
set(qv_package_docs "${CMAKE_CURRENT_BINARY_DIR}/package-docs")

# Debian keeps man pages and changelogs compressed, with no time stamp in the gzip header so
# that the package is reproducible.
function(qv_gzip_for_package source destination)
    add_custom_command(OUTPUT "${destination}"
        COMMAND gzip -9n -c "${source}" > "${destination}"
        DEPENDS "${source}"
        VERBATIM)
endfunction()

set(qv_compressed_files
    "${qv_package_docs}/qv-host-plugin-scanner.1.gz"
    "${qv_package_docs}/qv-host-plugin-scanner-cli.1.gz"
    "${qv_package_docs}/changelog.gz")

file(MAKE_DIRECTORY "${qv_package_docs}")
qv_gzip_for_package("${CMAKE_SOURCE_DIR}/resources/man/qv-host-plugin-scanner.1" "${qv_package_docs}/qv-host-plugin-scanner.1.gz")
qv_gzip_for_package("${CMAKE_SOURCE_DIR}/resources/man/qv-host-plugin-scanner-cli.1" "${qv_package_docs}/qv-host-plugin-scanner-cli.1.gz")
qv_gzip_for_package("${CMAKE_SOURCE_DIR}/resources/debian/changelog" "${qv_package_docs}/changelog.gz")
add_custom_target(qv_package_docs ALL DEPENDS ${qv_compressed_files})

install(FILES "${qv_package_docs}/qv-host-plugin-scanner.1.gz" "${qv_package_docs}/qv-host-plugin-scanner-cli.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES resources/debian/copyright "${qv_package_docs}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QV_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QV_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QV Host Plugin Scanner developers")
set(CPACK_PACKAGE_CONTACT "${QV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X libraries with dlopen, so dpkg-shlibdeps finds none of them; without them
# the window cannot open (app/WindowLibraries_posix.cpp names the same ones). CPack adds
# what dpkg-shlibdeps finds to these.
# The LV2 describer reads LV2's core data (core.lv2) at run time for the plug-in classes'
# labels, and Debian ships that data only in lv2-dev; lilv itself (liblilv-0-0) dpkg-shlibdeps
# finds in the programs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, lv2-dev")
# JUCE uses zenity for a native folder chooser when it is there, and its own otherwise; it
# opens libXss at start for the screen saver's control, and does without it as well.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity, libxss1")
# CPack indents the lines after the first and turns an empty one into Debian's " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "find VST, VST3 and LV2 plug-ins and cache their descriptions
QV Host Plugin Scanner finds the VST and VST3 audio plug-ins installed on the
machine, and the LV2 ones when asked, and records their descriptions in the
plug-in cache of an audio host.
Each plug-in file is loaded in a child process of its own, so a plug-in that
crashes or hangs can never take the scanner down.

An exclude list, a crash marker and a file tracker make repeated scans cheap
and safe. The package holds a window program and a command-line program that
share one data folder.")

include(CPack)
