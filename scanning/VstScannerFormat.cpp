#include "scanning/VstScannerFormat.h"

namespace
{
    /** JUCE's VST format with a folder walk that survives link cycles, and that takes only
        regular files (through links) for plug-ins: a FIFO, a device or a socket with a plug-in's
        name would block whoever opens it, the loader too.
    */
    class CycleSafeVSTPluginFormat final : public juce::VSTPluginFormat
    {
    public:
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive, bool) override
        {
            return findPluginFilesWithoutCycles (*this, folders, recursive);
        }

        bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
    };

    bool CycleSafeVSTPluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
    {
        return VSTPluginFormat::fileMightContainThisPluginType (fileOrIdentifier)
               && juce::File::isAbsolutePath (fileOrIdentifier) && isRegularFile (juce::File (fileOrIdentifier));
    }

    class VstScannerFormat final : public ScannerFormat
    {
    public:
        VstScannerFormat() = default;

        LinuxSearchFolders getLinuxSearchFolders() const override
        {
            // A variable replaces the machine-wide folders of its own kind only, as in other Linux hosts.
            LinuxSearchFolders defaults;
            defaults.variables = { { "VST_PATH", { "/usr/lib/vst", "/usr/local/lib/vst" } },
                                   { "LXVST_PATH", { "/usr/lib/lxvst", "/usr/local/lib/lxvst" } } };
            defaults.foldersWhereThere = { "/usr/lib64/vst", "/usr/lib64/lxvst" };
            return defaults;
        }

        juce::AudioPluginFormat& getJuceFormat() const override { return *juceFormat; }

        std::unique_ptr<juce::AudioPluginFormat> createJuceFormat() const override
        {
            return std::make_unique<CycleSafeVSTPluginFormat>();
        }

        juce::StringArray getEntryPointNames() const override { return { "VSTPluginMain", "main" }; }

        bool loadsWithPluginFolderAsWorkingDirectory() const override { return true; }

    protected:
        juce::File getLibraryFileOf (const juce::File& plugin) const override { return plugin; }

    private:
        const std::unique_ptr<juce::AudioPluginFormat> juceFormat = std::make_unique<CycleSafeVSTPluginFormat>();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VstScannerFormat)
    };
} // namespace

std::unique_ptr<ScannerFormat> createVstScannerFormat()
{
    return std::make_unique<VstScannerFormat>();
}
