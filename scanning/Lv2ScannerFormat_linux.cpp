#include "scanning/Lv2ScannerFormat.h"

#include "scanning/Lv2Bundle.h"

#include <map>

namespace
{
    /** The folders LV2 is installed in when LV2_PATH names none, in the order lilv searches them. */
    juce::StringArray getLv2FallbackFolders()
    {
        juce::StringArray folders { juce::File ("~/.lv2").getFullPathName(), "/usr/local/lib/lv2", "/usr/lib/lv2" };

        // Debian's packages install into /usr/lib/<triplet>/lv2 too; the triplet is the one the
        // scanner was built for (empty on a system without multiarch).
        if (const juce::String triplet (QV_MULTIARCH_TRIPLET); triplet.isNotEmpty())
            folders.add ("/usr/lib/" + triplet + "/lv2");

        return folders;
    }

    /** Where core.lv2 is looked for: the folders LV2_PATH names, then the machine-wide ones, so
        that a user whose LV2_PATH names only folders of their own still has the class labels of
        the installed core data.
    */
    juce::StringArray getCoreDataFolders()
    {
        juce::StringArray folders;

        if (const auto* value = std::getenv ("LV2_PATH"))
            folders.addTokens (juce::String::fromUTF8 (value), ":", {});

        folders.addArray (getLv2FallbackFolders());
        folders.removeEmptyStrings();
        return folders;
    }

    /** The names lilv, which JUCE's LV2 format hosts with, looks a binary's plug-ins up by: it
        takes either.
    */
    juce::StringArray getLv2EntryPointNames() { return { "lv2_descriptor", "lv2_lib_descriptor" }; }

    /** What a plug-in's binary says of itself; unknown when it is not there. */
    PluginBinaryVerdict readBinary (const juce::File& binary)
    {
        return binary == juce::File() ? PluginBinaryVerdict() : inspectPluginBinary (binary, getLv2EntryPointNames());
    }

    /** Adds the descriptions of the bundle's plug-ins that a host can create here, and returns
        what the binaries are when there is none (see ScannerFormat::findAllTypesForFile).

        Each plug-in of a bundle may have a binary of its own, and they need not agree. One whose
        binary is built for another processor or system, or exports no entry point, is left out,
        as a host could not create it; the others are described and cached as those of any
        bundle. Only a bundle left with none takes its binaries' verdict: incompatible when any
        of them is built for another machine (then the bundle as a whole is a build for another
        machine, which the user may mean to replace: it is passed over until it changes),
        otherwise without an entry point. A binary whose header says nothing with confidence
        leaves its plug-in described from its data, as a VST library's header leaves the file to
        the load: one this user may not read (a chmod mends it), and one that is not there,
        which is what the parent's header check makes of a missing VST library too, while the
        data that describes the plug-in is all there.
    */
    PluginBinaryVerdict describeLoadablePlugins (juce::OwnedArray<juce::PluginDescription>& results,
                                                 const juce::File& bundle)
    {
        using Kind = PluginBinaryVerdict::Kind;

        // The plug-ins of a bundle mostly share one binary, which is read once.
        std::map<juce::String, PluginBinaryVerdict> binaries;
        juce::StringArray incompatibleReasons;
        bool anyDescribed = false, anyWithoutEntryPoint = false;

        for (const auto& plugin : describeLv2Bundle (bundle, getCoreDataFolders()))
        {
            auto binary = binaries.find (plugin.binary.getFullPathName());

            if (binary == binaries.end())
                binary = binaries.emplace (plugin.binary.getFullPathName(), readBinary (plugin.binary)).first;

            const auto& verdict = binary->second;

            if (verdict.kind == Kind::incompatible)
            {
                incompatibleReasons.addIfNotAlreadyThere (verdict.reason);
            }
            else if (verdict.kind == Kind::noEntryPoint)
            {
                anyWithoutEntryPoint = true;
            }
            else
            {
                results.add (new juce::PluginDescription (plugin.description));
                anyDescribed = true;
            }
        }

        if (anyDescribed)
            return {};

        if (! incompatibleReasons.isEmpty())
            return { Kind::incompatible, incompatibleReasons.joinIntoString (", ") };

        return { anyWithoutEntryPoint ? Kind::noEntryPoint : Kind::unknown, {} };
    }

    /** A JUCE format that describes LV2 bundles the scanner's way (see describeLv2Bundle): a
        bundle is the plug-in file of a scan, and its descriptions name the URIs. It hosts
        nothing: the scanner only describes, and a host creates the plug-ins with its own format.
    */
    class Lv2BundleFormat final : public juce::AudioPluginFormat
    {
    public:
        juce::String getName() const override { return "LV2"; }

        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                  const juce::String& fileOrIdentifier) override
        {
            if (fileMightContainThisPluginType (fileOrIdentifier))
                describeLoadablePlugins (results, juce::File (fileOrIdentifier));
        }

        bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override
        {
            return juce::File::isAbsolutePath (fileOrIdentifier) && isLv2Bundle (juce::File (fileOrIdentifier));
        }

        juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override
        {
            return fileOrIdentifier;
        }

        bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }

        bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }

        bool canScanForPlugins() const override { return true; }

        bool isTrivialToScan() const override { return false; }

        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive, bool) override
        {
            return findPluginFilesWithoutCycles (*this, folders, recursive);
        }

        juce::FileSearchPath getDefaultLocationsToSearch() override
        {
            return juce::FileSearchPath (getLv2FallbackFolders().joinIntoString (";"));
        }

    private:
        bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override
        {
            return false;
        }

        void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
        {
            callback (nullptr, "LV2 plug-ins are described by the scanner, not hosted");
        }
    };

    class Lv2ScannerFormat final : public ScannerFormat
    {
    public:
        Lv2ScannerFormat() = default;

        LinuxSearchFolders getLinuxSearchFolders() const override
        {
            LinuxSearchFolders defaults;
            defaults.variables = { { "LV2_PATH", getLv2FallbackFolders() } };
            return defaults;
        }

        juce::AudioPluginFormat& getJuceFormat() const override { return *juceFormat; }

        std::unique_ptr<juce::AudioPluginFormat> createJuceFormat() const override
        {
            return std::make_unique<Lv2BundleFormat>();
        }

        juce::StringArray getEntryPointNames() const override { return getLv2EntryPointNames(); }

        bool loadsWithPluginFolderAsWorkingDirectory() const override { return false; }

        bool isScannedByDefault() const override { return false; }

        juce::String getPluginFilesNoun() const override { return "bundles"; }

        bool holdsNoPlugin (const juce::String& file) const override
        {
            return juce::File::isAbsolutePath (file) && declaresNoLv2Plugin (juce::File (file));
        }

        juce::String describeBrokenData (const juce::String& file) const override
        {
            return juce::File::isAbsolutePath (file) ? describeLv2DataProblem (juce::File (file)) : juce::String();
        }

        PluginBinaryVerdict findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                                 const juce::String& fileOrIdentifier) const override
        {
            if (! fileMightContainThisPluginType (fileOrIdentifier))
                return {};

            return describeLoadablePlugins (results, juce::File (fileOrIdentifier));
        }

    protected:
        // The binary of a bundle is named by its data, which only the child reads: no library
        // is opened or inspected before the description, which reads the binaries' headers.
        juce::File getLibraryFileOf (const juce::File&) const override { return {}; }

    private:
        const std::unique_ptr<juce::AudioPluginFormat> juceFormat = std::make_unique<Lv2BundleFormat>();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2ScannerFormat)
    };
} // namespace

std::unique_ptr<ScannerFormat> createLv2ScannerFormat()
{
    return std::make_unique<Lv2ScannerFormat>();
}
