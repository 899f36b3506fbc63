#pragma once

#include "scanning/ScannerFormat.h"
#include "scanning/SearchFolderWalk.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The scan engine keeps its formats in a juce::AudioPluginFormatManager. These answer its
// questions about one of them through the scanner's format of the same name (see
// ScannerFormat); a JUCE format that addScannerFormats() did not make has none, and so no
// library file, and its files are unknown.

/** The scanner format's getPluginLibraryFile() for the format's scanner format. */
juce::File getPluginLibraryFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

/** The scanner format's inspectPluginFile() for the format's scanner format. */
PluginBinaryVerdict inspectPluginFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

/** Fills a format manager with a JUCE format of each of the scanner's formats, in their order
    (see createScannerFormats): VST at index 0, then VST3.
*/
void addScannerFormats (juce::AudioPluginFormatManager& manager);
