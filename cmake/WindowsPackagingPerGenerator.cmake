# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE): the installer is named the
# way Windows users expect to see it in their downloads folder.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "QV Host Plugin Scanner ${CPACK_PACKAGE_VERSION} Setup")
endif()
