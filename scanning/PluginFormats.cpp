/*
 * Answers for JUCE's format objects through the scanner's formats, matched by name in a list made
 * anew on each call.
 */
#include "scanning/PluginFormats.h"

PluginBinaryVerdict inspectPluginFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    const auto formats = createScannerFormats();
    const auto* scannerFormat = findScannerFormat (formats, format.getName());
    return scannerFormat != nullptr ? scannerFormat->inspectPluginFile (fileOrIdentifier) : PluginBinaryVerdict();
}

void addScannerFormats (juce::AudioPluginFormatManager& manager)
{
    // release() because the manager takes ownership of each format and deletes it itself.
    for (const auto& format : createScannerFormats())
        manager.addFormat (format->createJuceFormat().release());
}
