#include "scanning/PluginFormats.h"

#include "scanning/Vst3Module.h"

bool CycleSafeVSTPluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    return VSTPluginFormat::fileMightContainThisPluginType (fileOrIdentifier) && juce::File::isAbsolutePath (fileOrIdentifier)
           && isRegularFile (juce::File (fileOrIdentifier));
}

bool CycleSafeVST3PluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    if (! juce::File::isAbsolutePath (fileOrIdentifier))
        return VST3PluginFormat::fileMightContainThisPluginType (fileOrIdentifier);

    const juce::File plugin (fileOrIdentifier);

    // JUCE 7 on Windows takes only a .vst3 file for a plug-in, and would pass bundles by.
    const bool isBundle = getVst3ModuleToOpen (plugin) != plugin;

    if (! isBundle && ! VST3PluginFormat::fileMightContainThisPluginType (fileOrIdentifier))
        return false;

    if (! plugin.isDirectory())
        return isRegularFile (plugin);

    // A bundle without a module for this machine is left to the format, which says so.
    const auto library = getVst3LibraryFile (plugin);
    return ! library.exists() || isRegularFile (library);
}

void CycleSafeVST3PluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                                     const juce::String& fileOrIdentifier)
{
    if (! juce::File::isAbsolutePath (fileOrIdentifier))
    {
        VST3PluginFormat::findAllTypesForFile (results, fileOrIdentifier);
        return;
    }

    const juce::File plugin (fileOrIdentifier);
    const auto module = getVst3ModuleToOpen (plugin);

    if (module == plugin)
    {
        VST3PluginFormat::findAllTypesForFile (results, fileOrIdentifier);
        return;
    }

    const auto firstNew = results.size();
    VST3PluginFormat::findAllTypesForFile (results, module.getFullPathName());

    for (int i = firstNew; i < results.size(); ++i)
        results.getUnchecked (i)->fileOrIdentifier = fileOrIdentifier;
}

juce::File getPluginLibraryFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    if (! juce::File::isAbsolutePath (fileOrIdentifier) || ! format.fileMightContainThisPluginType (fileOrIdentifier))
        return {};

    const juce::File plugin (fileOrIdentifier);

    if (format.getName() == juce::VST3PluginFormat::getFormatName())
        return getVst3LibraryFile (plugin);

    return plugin;
}

juce::StringArray getPluginEntryPointNames (const juce::AudioPluginFormat& format)
{
    if (format.getName() == juce::VST3PluginFormat::getFormatName())
        return { "GetPluginFactory" };

    return { "VSTPluginMain", "main" };
}

PluginBinaryVerdict inspectPluginFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
{
    const auto library = getPluginLibraryFile (format, fileOrIdentifier);

    if (library == juce::File())
        return {};

    return inspectPluginBinary (library, getPluginEntryPointNames (format));
}

void addScannerFormats (juce::AudioPluginFormatManager& manager)
{
    manager.addFormat (new CycleSafeVSTPluginFormat());
    manager.addFormat (new CycleSafeVST3PluginFormat());
}
