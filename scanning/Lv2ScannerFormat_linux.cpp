#include "scanning/Lv2ScannerFormat.h"

#include "scanning/Lv2Bundle.h"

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
            if (! fileMightContainThisPluginType (fileOrIdentifier))
                return;

            for (const auto& plugin : describeLv2Bundle (juce::File (fileOrIdentifier), getCoreDataFolders()))
                results.add (new juce::PluginDescription (plugin.description));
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

        /** Where core.lv2 is looked for: the folders LV2_PATH names, then the machine-wide ones,
            so that a user whose LV2_PATH names only folders of their own still has the class
            labels of the installed core data.
        */
        static juce::StringArray getCoreDataFolders()
        {
            juce::StringArray folders;

            if (const auto* value = std::getenv ("LV2_PATH"))
                folders.addTokens (juce::String::fromUTF8 (value), ":", {});

            folders.addArray (getLv2FallbackFolders());
            folders.removeEmptyStrings();
            return folders;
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

        juce::StringArray getEntryPointNames() const override { return { "lv2_descriptor" }; }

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

    protected:
        // The binary of a bundle is named by its data, which only the child reads: no library
        // is opened or inspected before the description.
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
