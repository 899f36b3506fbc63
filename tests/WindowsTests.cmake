# What the Windows tests need beyond the Linux ones: GoogleTest compiled for the target, and
# (when they are cross-compiled) Wine to run them.

# MinGW has no GoogleTest package; Debian's googletest package carries the sources.
set(QV_GOOGLETEST_SOURCE "/usr/src/googletest/googletest" CACHE PATH "GoogleTest's sources")
if(NOT EXISTS "${QV_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest sources in ${QV_GOOGLETEST_SOURCE}: install Debian's googletest")
endif()

# GoogleTest's own Windows threading, not winpthreads: one less runtime to mix.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)
add_subdirectory("${QV_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest names its target GTest::gtest itself, as its installed package does.

if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    # Every test program, and the listing of its tests, runs under Wine in a prefix of the
    # tests' own in the build tree. Targets take the emulator when they are made, so this
    # comes before any of them.
    set(QV_WINE_STATE_DIR "${CMAKE_BINARY_DIR}/wine")
    set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh;${QV_WINE_STATE_DIR}")

    # Wine shows the build machine's root folder as drive Z:, so the paths the tests are
    # compiled with (fixtures, programs) carry that drive.
    set(QV_TARGET_PATH_PREFIX "Z:")
endif()
