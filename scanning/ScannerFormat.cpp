/*
 * Answers the format questions that need no knowledge of one format, by combining the JUCE format
 * with the hooks a subclass overrides. Inspecting a file goes from its path to its library and
 * then to the library's header, without loading it. The free functions match formats by name.
 */
#include "scanning/ScannerFormat.h"


bool ScannerFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier) const
{
    return getJuceFormat().fileMightContainThisPluginType (fileOrIdentifier);
}

juce::StringArray ScannerFormat::findPluginFiles (const juce::FileSearchPath& folders, bool recursive,
                                                  std::vector<SearchFolderWalk>* perFolder) const
{
    return findPluginFilesWithoutCycles (getJuceFormat(), folders, recursive, perFolder);
}

juce::File ScannerFormat::getPluginLibraryFile (const juce::String& fileOrIdentifier) const
{
    // The absolute-path test comes first: juce::File expects a full path, so a relative one or a
    // bare identifier must end here.
    if (! juce::File::isAbsolutePath (fileOrIdentifier) || ! fileMightContainThisPluginType (fileOrIdentifier))
        return {};

    return getLibraryFileOf (juce::File (fileOrIdentifier));
}

PluginBinaryVerdict ScannerFormat::inspectPluginFile (const juce::String& fileOrIdentifier) const
{
    const auto library = getPluginLibraryFile (fileOrIdentifier);

    if (library == juce::File())
        return {};

    // A plug-in built only for other systems would be loaded to find nothing, and then pass
    // for a file without plug-ins; it is what it is, like a library for another machine.
    if (! library.existsAsFile())
        if (const auto reason = describeMissingLibrary (juce::File (fileOrIdentifier)); reason.isNotEmpty())
            return { PluginBinaryVerdict::Kind::incompatible, reason };

    // A missing library for which no reason was found gets here too.
    return inspectPluginBinary (library, getEntryPointNames());
}

PluginBinaryVerdict ScannerFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                                        const juce::String& fileOrIdentifier) const
{
    getJuceFormat().findAllTypesForFile (results, fileOrIdentifier);
    // Unknown even when nothing was added, so a caller must look at the results as well.
    return {};
}

const ScannerFormat* findScannerFormat (const ScannerFormats& formats, const juce::String& name)
{
    // The pointer returned belongs to the list and is valid only as long as its format lives.
    for (const auto& format : formats)
        if (format->getName() == name)
            return format.get();

    return nullptr;
}

juce::StringArray getDefaultFormatNames()
{
    juce::StringArray names;

    for (const auto& format : createScannerFormats())
        if (format->isScannedByDefault())
            names.add (format->getName());

    return names;
}

bool isFormatChosen (const ScannerFormat& format, const juce::StringArray& chosenNames)
{
    // Names are compared case-sensitively: "vst3" does not choose "VST3".
    return chosenNames.isEmpty() ? format.isScannedByDefault() : chosenNames.contains (format.getName());
}
