# What a Windows build needs beyond JUCE's modules. Debian's JUCE has no bundled zlib, libpng
# or libjpeg: zlib comes from MinGW's tree (libz-mingw-w64-dev), libpng and libjpeg from the
# prefix that scripts/build-windows.sh builds. The programs are linked statically, so only
# static libraries are looked for.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

# fst.h is plain C declarations, the same for every target: take the build machine's.
find_path(QV_FST_INCLUDE_DIR NAMES fst.h PATHS /usr/include/pluginterfaces/fst
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# JUCE's JPEG loader names jpeglibNamespace::boolean, but once <windows.h> has defined
# boolean, MinGW's jmorecfg.h declares none. This jpeglib.h declares it (as libjpeg's
# Windows build does) and hands on to the real header.
set(QV_JPEG_SHIM_DIR "${CMAKE_BINARY_DIR}/jpegshim")
file(CONFIGURE OUTPUT "${QV_JPEG_SHIM_DIR}/jpeglib.h"
     CONTENT "typedef unsigned char boolean;\n#define HAVE_BOOLEAN\n#include_next <jpeglib.h>\n")

add_library(qv_windows_libraries INTERFACE)
target_include_directories(qv_windows_libraries SYSTEM INTERFACE "${QV_JPEG_SHIM_DIR}")
target_link_libraries(qv_windows_libraries INTERFACE
    JPEG::JPEG PNG::PNG ZLIB::ZLIB
    advapi32 ole32 oleaut32 shlwapi version winmm imm32 comdlg32 uuid ws2_32 wininet rpcrt4 dbghelp
    gdi32 shell32 comctl32 opengl32 dwrite d2d1 dxgi d3d11 windowscodecs)
