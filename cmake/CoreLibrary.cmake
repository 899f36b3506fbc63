# One static library holds everything but main(). JUCE's modules are compiled into it once
# and linked PRIVATE; its JUCE configuration (definitions, include paths) is re-exported so
# the app, the command line tool and the tests see exactly the same settings.
add_library(qv_scanner_core STATIC)

target_include_directories(qv_scanner_core PUBLIC "${CMAKE_SOURCE_DIR}")
target_include_directories(qv_scanner_core SYSTEM PRIVATE "${QV_VST2_SHIM_DIR}")

target_compile_definitions(qv_scanner_core
    PUBLIC
        JUCE_PLUGINHOST_VST=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_AU=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_APPLICATION_NAME_STRING="QV Host Plugin Scanner"
        JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

target_link_libraries(qv_scanner_core
    PRIVATE
        juce::juce_audio_processors
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        juce::juce_recommended_warning_flags)

# Debian's JUCE uses the system's libpng and libjpeg; on Windows, ones built for it.
if(WIN32)
    target_link_libraries(qv_scanner_core PRIVATE qv_windows_libraries)
else()
    target_link_libraries(qv_scanner_core PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# Evaluated transitively, these carry the JUCE modules' own definitions and include paths;
# SYSTEM keeps JUCE's headers out of our warnings.
target_compile_definitions(qv_scanner_core INTERFACE
    $<TARGET_PROPERTY:qv_scanner_core,COMPILE_DEFINITIONS>)
target_include_directories(qv_scanner_core SYSTEM INTERFACE
    $<TARGET_PROPERTY:qv_scanner_core,INCLUDE_DIRECTORIES>)
