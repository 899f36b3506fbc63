# The Windows installer and the portable archive, made from the Windows build tree with
# `cpack` (scripts/build-windows.sh package):
#   QV Host Plugin Scanner <version> Setup.exe   NSIS: Program Files, Start menu, Apps & features
#   qv-host-plugin-scanner-<version>-win64.zip    both programs, the licence and a read-me
# Both hold the same files, laid out flat: Windows users expect the programs at the top of
# the folder they installed or unpacked, not in a bin folder.

set(qv_windows_package_files "${CMAKE_CURRENT_BINARY_DIR}/package-windows")

# Notepad and the installer's licence page want CRLF line ends.
configure_file(LICENSE "${qv_windows_package_files}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file(resources/windows/README.txt "${qv_windows_package_files}/README.txt" @ONLY NEWLINE_STYLE CRLF)

# The installer and the uninstaller wear the program's icon. An icon file may hold its image
# as a PNG, so resources/icon.png only needs the six-byte icon header and one sixteen-byte
# directory entry in front of it; POSIX printf writes those bytes, as octal escapes.
function(qv_octal_bytes out)
    set(escapes "")
    foreach(value IN LISTS ARGN)
        math(EXPR high "${value} / 64")
        math(EXPR middle "(${value} / 8) % 8")
        math(EXPR low "${value} % 8")
        string(APPEND escapes "\\${high}${middle}${low}")
    endforeach()
    set(${out} "${escapes}" PARENT_SCOPE)
endfunction()

set(qv_icon_png "${CMAKE_SOURCE_DIR}/resources/icon.png")
set(qv_icon_ico "${qv_windows_package_files}/qv-host-plugin-scanner.ico")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${qv_icon_png}")
file(SIZE "${qv_icon_png}" qv_icon_bytes)
file(READ "${qv_icon_png}" qv_icon_header OFFSET 16 LIMIT 8 HEX)   # big-endian width, height
string(SUBSTRING "${qv_icon_header}" 6 2 qv_icon_width)
string(SUBSTRING "${qv_icon_header}" 14 2 qv_icon_height)
math(EXPR qv_icon_width "0x${qv_icon_width}")                       # 0 stands for 256
math(EXPR qv_icon_height "0x${qv_icon_height}")
math(EXPR qv_icon_size0 "${qv_icon_bytes} % 256")
math(EXPR qv_icon_size1 "(${qv_icon_bytes} / 256) % 256")
math(EXPR qv_icon_size2 "(${qv_icon_bytes} / 65536) % 256")
qv_octal_bytes(qv_icon_prefix
    0 0  1 0  1 0                                          # reserved, type icon, one image
    ${qv_icon_width} ${qv_icon_height} 0 0  1 0  32 0      # size, no palette, planes, bits
    ${qv_icon_size0} ${qv_icon_size1} ${qv_icon_size2} 0   # bytes of the PNG
    22 0 0 0)                                              # where the PNG starts
execute_process(COMMAND sh -c "printf '${qv_icon_prefix}' > \"$1\" && cat \"$2\" >> \"$1\""
                        sh "${qv_icon_ico}" "${qv_icon_png}"
                COMMAND_ERROR_IS_FATAL ANY)

install(TARGETS qv-host-plugin-scanner qv-host-plugin-scanner-cli RUNTIME DESTINATION .)
install(FILES "${qv_windows_package_files}/LICENSE.txt" "${qv_windows_package_files}/README.txt"
        DESTINATION .)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME qv-host-plugin-scanner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QV Host Plugin Scanner developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds VST and VST3 plug-ins and caches their descriptions")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE "${qv_windows_package_files}/LICENSE.txt")
set(CPACK_STRIP_FILES ON)
# The installer's own file name differs from the archive's; it is chosen per generator.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/WindowsPackagingPerGenerator.cmake")

# --- NSIS ----------------------------------------------------------------------------------
set(qv_display_name "QV Host Plugin Scanner")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${qv_display_name}")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${qv_display_name}")
set(CPACK_NSIS_PACKAGE_NAME "${qv_display_name}")
set(CPACK_NSIS_DISPLAY_NAME "${qv_display_name}")
# A 64-bit installer: it sees the real Program Files and writes the uninstall entry into
# the 64-bit registry, where a 64-bit program belongs (a 32-bit one would be redirected to
# Program Files (x86) and WOW6432Node). Debian's nsis ships the amd64 stubs and plug-ins.
# (CPack splits makensis' pre-arguments at spaces, so the command goes into the script.)
set(CPACK_NSIS_DEFINES "Target amd64-unicode\n!include FileFunc.nsh")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_INSTALLED_ICON_NAME "qv-host-plugin-scanner.exe")
set(CPACK_NSIS_MUI_ICON "${qv_icon_ico}")
set(CPACK_NSIS_MUI_UNIICON "${qv_icon_ico}")
# An upgrade removes the old files first, so a file dropped from a release does not linger.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# The Start-menu entry is written here rather than through CPACK_PACKAGE_EXECUTABLES, which
# assumes a bin folder; it names the program's own icon (its first icon resource).
set(CPACK_NSIS_CREATE_ICONS_EXTRA
    "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\${qv_display_name}.lnk' '$INSTDIR\\\\qv-host-plugin-scanner.exe' '' '$INSTDIR\\\\qv-host-plugin-scanner.exe' 0")
# CPack's uninstaller removes the key it wrote under Software\<vendor> but not the vendor's
# key itself; these lines run after that removal, so the emptied key goes too.
set(CPACK_NSIS_DELETE_ICONS_EXTRA
    "Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\${qv_display_name}.lnk'
  DeleteRegKey /ifempty SHCTX 'Software\\\\${CPACK_PACKAGE_VENDOR}'")

# Apps & features reads NoModify and NoRepair as numbers (CPack writes them as text, which
# leaves the Modify and Repair buttons showing) and shows EstimatedSize, in KiB, as the size.
set(qv_uninstall_key "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${qv_display_name}")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegDWORD SHCTX '${qv_uninstall_key}' 'NoModify' 1
  WriteRegDWORD SHCTX '${qv_uninstall_key}' 'NoRepair' 1
  !insertmacro GetSizeCall '$INSTDIR' '/S=0K' $0 $1 $2
  WriteRegDWORD SHCTX '${qv_uninstall_key}' 'EstimatedSize' $0")

include(CPack)
