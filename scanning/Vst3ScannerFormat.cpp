#include "scanning/Vst3ScannerFormat.h"

#include "scanning/Vst3Module.h"

namespace
{
    /** The folders of a bundle's Contents that hold a module for a system other than this
        one, in the names of the VST3 bundle layout ("x86_64-win", "aarch64-linux", "MacOS"),
        sorted: what the bundle was built for, when it holds nothing for this system.
    */
    juce::StringArray findModulesForOtherSystems (const juce::File& bundle)
    {
        juce::StringArray systems;

        if (! bundle.isDirectory())
            return systems;

        const auto contents = bundle.getChildFile ("Contents");
        const auto ownFolder = getVst3LibraryFile (bundle).getParentDirectory();

        for (const auto& entry : juce::RangedDirectoryIterator (contents, false, "*", juce::File::findDirectories))
        {
            const auto folder = entry.getFile();
            const auto name = folder.getFileName();
            const bool isSystemFolder = name.endsWith ("-win") || name.endsWith ("-linux") || name == "MacOS";

            if (! isSystemFolder || folder == ownFolder)
                continue;

            // An empty folder holds no build for anyone.
            if (juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories)
                != juce::RangedDirectoryIterator())
                systems.add (name);
        }

        systems.sortNatural();
        return systems;
    }

    /** JUCE's VST3 format with a folder walk that survives link cycles, and that finds the
        plug-ins in a bundle on every system (see getVst3ModuleToOpen). Each description names
        the path it was asked about, so a bundle stays one plug-in file to the scan. A plug-in is
        a bundle folder whose module for this machine, when there is one, is a regular file, or a
        regular file itself: a FIFO, a device or a socket with a plug-in's name would block
        whoever opens it, the loader too.
    */
    class CycleSafeVST3PluginFormat final : public juce::VST3PluginFormat
    {
    public:
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive, bool) override
        {
            return findPluginFilesWithoutCycles (*this, folders, recursive);
        }

        bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;

        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                  const juce::String& fileOrIdentifier) override;
    };

    bool CycleSafeVST3PluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
    {
        if (! juce::File::isAbsolutePath (fileOrIdentifier))
            return VST3PluginFormat::fileMightContainThisPluginType (fileOrIdentifier);

        const juce::File plugin (fileOrIdentifier);

        // JUCE 7 on Windows takes only a .vst3 file for a plug-in, and would pass bundles by,
        // those built only for other systems too, which the scan reports as incompatible.
        const bool isBundle = getVst3ModuleToOpen (plugin) != plugin
                              || (plugin.hasFileExtension ("vst3") && ! findModulesForOtherSystems (plugin).isEmpty());

        if (! isBundle && ! VST3PluginFormat::fileMightContainThisPluginType (fileOrIdentifier))
            return false;

        if (! plugin.isDirectory())
            return isRegularFile (plugin);

        // A bundle without a module for this machine is left to the format, which says so (on
        // Windows its library is then the folder itself).
        const auto library = getVst3LibraryFile (plugin);
        return library == plugin || ! library.exists() || isRegularFile (library);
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

    class Vst3ScannerFormat final : public ScannerFormat
    {
    public:
        Vst3ScannerFormat() = default;

        LinuxSearchFolders getLinuxSearchFolders() const override
        {
            LinuxSearchFolders defaults;
            defaults.folders = { "/usr/lib/vst3", "/usr/local/lib/vst3" };
            defaults.foldersWhereThere = { "/usr/lib64/vst3" };
            return defaults;
        }

        juce::AudioPluginFormat& getJuceFormat() const override { return *juceFormat; }

        std::unique_ptr<juce::AudioPluginFormat> createJuceFormat() const override
        {
            return std::make_unique<CycleSafeVST3PluginFormat>();
        }

        juce::StringArray getEntryPointNames() const override { return { "GetPluginFactory" }; }

        bool loadsWithPluginFolderAsWorkingDirectory() const override { return false; }

    protected:
        juce::File getLibraryFileOf (const juce::File& plugin) const override { return getVst3LibraryFile (plugin); }

        juce::String describeMissingLibrary (const juce::File& plugin) const override
        {
            const auto systems = findModulesForOtherSystems (plugin);
            return systems.isEmpty() ? juce::String() : "no binary for this system; has " + systems.joinIntoString (", ");
        }

    private:
        const std::unique_ptr<juce::AudioPluginFormat> juceFormat = std::make_unique<CycleSafeVST3PluginFormat>();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3ScannerFormat)
    };
} // namespace

std::unique_ptr<ScannerFormat> createVst3ScannerFormat()
{
    return std::make_unique<Vst3ScannerFormat>();
}
