# JUCE's VST host includes <pluginterfaces/vst2.x/aeffect.h>. Debian's fst-dev ships a
# compatible header under another path, and declares two arrays open-ended where JUCE
# writes fixed-size structures into them (8 speakers, 2 events), which corrupts memory
# for nearly every VST2 plug-in. So we make a copy of the installed header with fixed
# sizes in the build tree, and two wrappers at the path JUCE expects.
find_path(QV_FST_INCLUDE_DIR NAMES fst.h PATHS /usr/include/pluginterfaces/fst NO_DEFAULT_PATH)
if(NOT QV_FST_INCLUDE_DIR)
    message(FATAL_ERROR "fst.h not found: install Debian's fst-dev (scripts/bootstrap.sh does)")
endif()

set(QV_VST2_SHIM_DIR "${CMAKE_BINARY_DIR}/vst2shim")
file(READ "${QV_FST_INCLUDE_DIR}/fst.h" _qv_fst_text)

foreach(_qv_fix "speakers[]|speakers[8]" "events[]|events[2]")
    string(REPLACE "|" ";" _qv_pair "${_qv_fix}")
    list(GET _qv_pair 0 _qv_from)
    list(GET _qv_pair 1 _qv_to)
    string(FIND "${_qv_fst_text}" "${_qv_from}" _qv_at)
    if(_qv_at EQUAL -1)
        message(FATAL_ERROR "fst.h no longer declares ${_qv_from}; check the VST2 shim")
    endif()
    string(REPLACE "${_qv_from}" "${_qv_to}" _qv_fst_text "${_qv_fst_text}")
endforeach()

file(CONFIGURE OUTPUT "${QV_VST2_SHIM_DIR}/pluginterfaces/fst/fst.h" CONTENT "${_qv_fst_text}")
foreach(_qv_header aeffect.h aeffectx.h)
    file(CONFIGURE OUTPUT "${QV_VST2_SHIM_DIR}/pluginterfaces/vst2.x/${_qv_header}"
         CONTENT "#pragma once\n#define FST2VST 1\n#include \"../fst/fst.h\"\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QV_FST_INCLUDE_DIR}/fst.h")
