#pragma once

#include <juce_core/juce_core.h>

/** The child side of an out-of-process scan.

    Reads "--format <name>" and "--file <path>" from the parameters (in either order; a
    later option wins), loads the file with that format in this process and writes one
    single-line PLUGIN element followed by "\n" per plug-in found to the protocol channel.

    Before the format loads the file, the plug-in's library is opened with the system loader
    as the format would open it, and it stays loaded until the process ends (see
    PluginLibrary), so that its threads and exit handlers still have their code when the
    format is done. When the loader refuses it, one PLUGIN_LIBRARY_ERROR element with the
    loader's message is written instead of descriptions (see ScanChildProtocol). When the
    format reads the binaries' headers as it describes (LV2) and none of them can load here,
    one PLUGIN_UNLOADABLE_BINARY element says what they are.

    Returns the exit code: 0 when the file was scanned (whatever was found), 1 when an
    option is missing or empty or names no format of the scanner's ("VST", "VST3": see
    createScannerFormats), ScanChildProtocol::libraryNotOpenedExitCode when the loader
    refused the library, and ScanChildProtocol::unloadableBinaryExitCode when no binary can
    load here.
*/
int runSinglePluginScan (const juce::StringArray& parameters);
