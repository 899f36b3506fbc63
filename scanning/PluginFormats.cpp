#include "scanning/PluginFormats.h"

#include "scanning/FolderIdentity.h"
#include "scanning/Vst3Module.h"

#include <vector>

namespace
{
    /** Folders that are whole plug-ins of some format, to the walk of the given format. Their
        insides are that plug-in's own files: a VST3 bundle holds a .so that the VST format
        would otherwise try, fail on and exclude.

        A ".vst" folder is a plug-in only on macOS, where the VST format takes it as one before
        the walk gets this far. On Linux, packages install VST plug-ins inside folders named so
        (Debian's dpf-plugins-vst: /usr/lib/vst/ProM.vst/ProM.so), so to the VST walk it is an
        ordinary folder.

        A ".vst3" folder reaches this point in the VST3 walk only where the VST3 format does not
        take the folder itself as the plug-in: on Windows, where JUCE names a bundle's plug-in
        by the module inside it (Name.vst3/Contents/x86_64-win/Name.vst3) and its own search
        walks into the folder to find it. So does ours.
    */
    bool isPluginBundle (const juce::AudioPluginFormat& format, const juce::File& folder)
    {
        if (folder.hasFileExtension (".vst"))
            return format.getName() != juce::VSTPluginFormat::getFormatName();

        if (folder.hasFileExtension (".vst3"))
            return format.getName() != juce::VST3PluginFormat::getFormatName();

        return folder.hasFileExtension (".vst3;.component;.lv2;.aaxplugin");
    }

    void walk (juce::AudioPluginFormat& format, const juce::File& folder, bool recursive,
               std::vector<FolderIdentity>& openFolders, juce::StringArray& results)
    {
        const auto identity = getFolderIdentity (folder);

        if (identity.has_value())
        {
            if (std::find (openFolders.begin(), openFolders.end(), *identity) != openFolders.end())
                return;

            openFolders.push_back (*identity);
        }

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto file = entry.getFile();
            const auto path = file.getFullPathName();

            if (format.fileMightContainThisPluginType (path))
                results.add (path);
            else if (recursive && file.isDirectory() && ! isPluginBundle (format, file))
                walk (format, file, true, openFolders, results);
        }

        if (identity.has_value())
            openFolders.pop_back();
    }
}

juce::StringArray findPluginFilesWithoutCycles (juce::AudioPluginFormat& format,
                                                const juce::FileSearchPath& folders,
                                                bool recursive)
{
    juce::StringArray results;
    std::vector<FolderIdentity> openFolders;

    for (int i = 0; i < folders.getNumPaths(); ++i)
        walk (format, folders[i], recursive, openFolders, results);

    return results;
}

bool CycleSafeVST3PluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    if (VST3PluginFormat::fileMightContainThisPluginType (fileOrIdentifier))
        return true;

    // JUCE 7 on Windows takes only a .vst3 file for a plug-in, and would pass bundles by.
    if (! juce::File::isAbsolutePath (fileOrIdentifier))
        return false;

    const juce::File plugin (fileOrIdentifier);
    return plugin.hasFileExtension (".vst3") && getVst3ModuleToOpen (plugin) != plugin;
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

void addScannerFormats (juce::AudioPluginFormatManager& manager)
{
    manager.addFormat (new CycleSafeVSTPluginFormat());
    manager.addFormat (new CycleSafeVST3PluginFormat());
}
