// The folder walk of the scanner's formats over real folders holding real fixture plug-ins.
#include "../support/TestSupport.h"

#include "scanning/PluginFormats.h"

namespace
{
    juce::StringArray findWith (int formatIndex, const juce::File& folder)
    {
        juce::AudioPluginFormatManager formats;
        addScannerFormats (formats);
        auto found = formats.getFormat (formatIndex)
                         ->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false);
        found.sort (false);
        return found;
    }
} // namespace

// Linux packages install VST plug-ins in folders named *.vst (dpf-plugins-vst:
// /usr/lib/vst/ProM.vst/ProM.so): to the VST walk they are ordinary folders. The insides of
// VST3 and LV2 bundles are those plug-ins' own libraries, which no walk offers as VST plug-ins.
TEST (PluginFormats, VstWalkEntersVstFoldersButNoBundleOfAnotherFormat)
{
    qvtest::TemporaryFolder scratch;
    const auto root = scratch.getFile();

    const auto inVstFolder = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root.getChildFile ("Something.vst"));
    const auto deeper =
        qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root.getChildFile ("Suite.vst/x86_64"), "Deeper.so");
    const auto vst3 = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, root);
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root.getChildFile ("Something.lv2"));
    ASSERT_TRUE (inVstFolder.existsAsFile() && deeper.existsAsFile() && vst3.isDirectory());

    EXPECT_EQ (findWith (0, root), juce::StringArray (inVstFolder.getFullPathName(), deeper.getFullPathName()));
    EXPECT_EQ (findWith (1, root), juce::StringArray (vst3.getFullPathName()));
}
