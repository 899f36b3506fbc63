# QV_FUZZ builds the libFuzzer targets of tests/fuzz, with clang only (CC=clang CXX=clang++;
# scripts/fuzz.sh makes such a build in build-fuzz). Every target of ours is compiled with
# libFuzzer's coverage hooks and with ASan and UBSan, so a fault anywhere under a parser
# counts, not only in the target's own file; only the fuzz programs link libFuzzer's main.
if(NOT QV_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/fuzz.sh does)")
endif()
if(QV_SANITIZE)
    message(FATAL_ERROR "QV_FUZZ brings its own sanitizers: leave QV_SANITIZE off")
endif()

# Undefined behaviour stops the run, so that libFuzzer keeps the input as a crash instead of
# printing a line and carrying on.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
