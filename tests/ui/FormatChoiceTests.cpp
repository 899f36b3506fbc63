// The window's choice of the plug-in formats to scan: VST and VST3 until the user chooses,
// one format at least, the folder list following the chosen formats' default folders, the
// engine told which formats to walk, and the choice remembered across a restart. VST_PATH and
// LV2_PATH stand for the machine's default folders, so that what the machine has installed
// makes no difference.

#include "MainComponentProbe.h"

#include "scanning/DefaultSearchPaths.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/PluginLibraryState.h"
#include "state/WindowSettings.h"

using qvtest::MainComponentProbe;

class FormatChoiceTest : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folders;
    const juce::File vstFolder = makeFolder ("vst"), lv2Folder = makeFolder ("lv2");
    const qvtest::ScopedEnvironmentVariable vstPath{ "VST_PATH", vstFolder.getFullPathName() };
    const qvtest::ScopedEnvironmentVariable lv2Path{ "LV2_PATH", lv2Folder.getFullPathName() };
    const juce::StringArray allFormats{ "VST", "VST3", "LV2" };

    juce::File makeFolder (const juce::String& name) const
    {
        auto folder = folders.getFile().getChildFile (name);
        folder.createDirectory();
        return folder;
    }

    static juce::File settingsFile() { return getDataFile (WindowSettings::fileName); }

    /** A new component on the data folder's settings file, as the app makes at every start. */
    static std::unique_ptr<MainComponent> start()
    {
        auto component = std::make_unique<MainComponent> (settingsFile());
        component->scannerExecutable = qvtest::getScannerExecutable();
        return component;
    }

    static bool waitForStatus (MainComponentProbe& probe, const juce::String& start)
    {
        return qvtest::pumpUntil ([&] { return probe.status().startsWith (start); }, 60000);
    }

    /** The cache's plug-ins as "format name" texts, sorted. */
    juce::StringArray cached() const
    {
        juce::KnownPluginList cache;
        loadPluginCache (cache, getDataFile (DataFileNames::pluginCache), {});
        juce::StringArray texts;

        for (auto& type : cache.getTypes())
            texts.add (type.pluginFormatName + " " + type.name);

        texts.sort (false);
        return texts;
    }
};

//==============================================================================
// A list that follows the defaults follows the formats: ticking LV2 lists its folders,
// unticking VST takes its folders off. The last format ticked stays ticked. What the user
// chose comes back in the next window, with the list it makes.
TEST_F (FormatChoiceTest, TheChoiceFollowsTheDefaultFoldersAndComesBack)
{
    {
        auto component = start();
        MainComponentProbe probe (*component);
        EXPECT_EQ (probe.formatChoice().getOfferedNames(), allFormats);
        EXPECT_EQ (component->getChosenFormats(), juce::StringArray ({ "VST", "VST3" })) << "LV2 is chosen, not imposed";
        EXPECT_EQ (component->getSearchPaths(), getDefaultSearchPaths());

        struct Step
        {
            const char* click;
            juce::StringArray chosen;
            const char* status;
        };

        const std::vector<Step> steps{ { "LV2", allFormats, nullptr },
                                       { "VST", { "VST3", "LV2" }, nullptr },
                                       { "VST3", { "LV2" }, nullptr },
                                       { "LV2", { "LV2" }, "One format at least is scanned" } };

        for (auto& step : steps)
        {
            probe.clickFormat (step.click);
            EXPECT_EQ (component->getChosenFormats(), step.chosen) << step.click;
            EXPECT_EQ (component->getSearchPaths(), getDefaultSearchPaths (step.chosen)) << step.click;

            if (step.status != nullptr)
            {
                EXPECT_TRUE (probe.status().startsWith (step.status)) << probe.status();
            }
        }

        EXPECT_EQ (component->getSearchPaths(), juce::StringArray (lv2Folder.getFullPathName()));

        // The list still follows the defaults, so it is not written; the choice is.
        const auto saved = WindowSettings::load (settingsFile());
        EXPECT_EQ (saved.scanFormats, std::optional<juce::StringArray> (juce::StringArray ("LV2"))) << settingsFile().loadFileAsString();
        EXPECT_FALSE (saved.searchFolders.has_value()) << settingsFile().loadFileAsString();

        // Undo takes the last change of formats back.
        probe.clickFormat ("VST");
        probe.click (probe.undoButton());
        EXPECT_EQ (component->getChosenFormats(), juce::StringArray ({ "LV2" }));
        EXPECT_EQ (component->getSearchPaths(), juce::StringArray (lv2Folder.getFullPathName()));
    }

    auto reopened = start();
    EXPECT_EQ (reopened->getChosenFormats(), juce::StringArray ({ "LV2" }));
    EXPECT_EQ (reopened->getSearchPaths(), juce::StringArray (lv2Folder.getFullPathName()));
    EXPECT_FALSE (MainComponentProbe (*reopened).formatChoice().getToggle ("VST")->getToggleState());
}

// The user's own list keeps the user's folders whatever is ticked; a format ticked adds its
// folders, unticked takes them off again, and Undo of the untick brings them back.
TEST_F (FormatChoiceTest, TheUsersOwnListGainsAndLosesTheFoldersOfAFormat)
{
    auto component = start();
    MainComponentProbe probe (*component);
    const auto own = makeFolder ("own");
    probe.keepOnlyFolders ({ vstFolder.getFullPathName() });
    component->addSearchPath (own);
    const juce::StringArray usersList{ vstFolder.getFullPathName(), own.getFullPathName() };
    ASSERT_EQ (component->getSearchPaths(), usersList);

    probe.clickFormat ("LV2");
    auto withLv2 = usersList;
    withLv2.add (lv2Folder.getFullPathName());
    EXPECT_EQ (component->getSearchPaths(), withLv2);
    EXPECT_EQ (WindowSettings::load (settingsFile()).searchFolders, std::optional<juce::StringArray> (component->getSearchPaths()));

    probe.clickFormat ("LV2");
    EXPECT_EQ (component->getSearchPaths(), usersList);
    EXPECT_EQ (component->getChosenFormats(), juce::StringArray ({ "VST", "VST3" }));

    probe.click (probe.undoButton());
    EXPECT_EQ (component->getChosenFormats(), allFormats);
    EXPECT_TRUE (component->getSearchPaths().contains (lv2Folder.getFullPathName()));

    // A remembered choice this window does not offer, or a list of nothing it knows, is the default one.
    WindowSettings settings;
    settings.scanFormats = juce::StringArray ({ "AU", "CLAP" });
    ASSERT_TRUE (settings.save (settingsFile()));
    EXPECT_EQ (start()->getChosenFormats(), juce::StringArray ({ "VST", "VST3" }));
}

// A scan walks the formats ticked when it starts, and leaves what the cache holds of the
// others. LV2 rows name the bundle as their file and LV2 as their format, a failed bundle's
// too, and "Scan again" of a bundle scans it as LV2 whatever is ticked. The controls that
// change the choice wait while a scan runs.
TEST_F (FormatChoiceTest, AScanWalksTheFormatsTickedAndLv2RowsAreTheirBundles)
{
    const juce::File fixtures{ QV_LV2_FIXTURES };

    for (auto* bundle : { "QvTone.lv2", "Broken.lv2" })
        ASSERT_TRUE (fixtures.getChildFile (bundle).copyDirectoryTo (lv2Folder.getChildFile (bundle)));

    // A VST plug-in beside the bundles: scanned only when VST is ticked.
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, lv2Folder);
    const auto tone = lv2Folder.getChildFile ("QvTone.lv2").getFullPathName();
    const auto broken = lv2Folder.getChildFile ("Broken.lv2").getFullPathName();

    auto component = start();
    MainComponentProbe probe (*component);
    probe.clickFormat ("LV2");
    probe.clickFormat ("VST");
    probe.clickFormat ("VST3");
    ASSERT_EQ (component->getChosenFormats(), juce::StringArray ({ "LV2" }));

    probe.press (probe.scanButton());
    EXPECT_FALSE (probe.formatChoice().isEnabled()) << "while the scan runs";
    ASSERT_TRUE (waitForStatus (probe, "Complete!")) << probe.status();
    EXPECT_TRUE (probe.formatChoice().isEnabled());
    EXPECT_EQ (cached(), juce::StringArray ({ "LV2 QV Gain", "LV2 QV Tone" }));
    EXPECT_TRUE (probe.logMessages().contains ("Scanned: " + tone)) << probe.logMessages().joinIntoString ("\n");

    const auto rows = PluginLibraryState::read (data.getDataFolder());
    juce::StringArray rowTexts;

    for (auto& row : rows)
        rowTexts.add (row.format + " | " + row.name + " | " + row.file);

    rowTexts.sort (false);
    const juce::StringArray expectedRows{ "LV2 | Broken | " + broken, "LV2 | QV Gain | " + tone, "LV2 | QV Tone | " + tone };
    EXPECT_EQ (rowTexts, expectedRows);

    // VST ticked again, and LV2 left out: the VST file is found, the LV2 plug-ins stay cached.
    probe.clickFormat ("VST");
    probe.clickFormat ("LV2");
    probe.keepOnlyFolders ({});
    component->addSearchPath (lv2Folder);
    probe.press (probe.scanButton());
    ASSERT_TRUE (waitForStatus (probe, "Complete!")) << probe.status();
    EXPECT_EQ (cached(), juce::StringArray ({ "LV2 QV Gain", "LV2 QV Tone", "VST Trivial" }));

    // The bundle's row scanned again: its own format's, though LV2 is not ticked now.
    probe.pluginTable().reload();
    probe.selectFile (tone);
    ASSERT_EQ (probe.pluginTable().getSelectedFiles(), juce::StringArray (tone));
    component->scanFilesAgain (probe.pluginTable().getSelectedFiles());
    ASSERT_TRUE (waitForStatus (probe, "Complete!")) << probe.status();
    EXPECT_TRUE (probe.logMessages().contains ("Scanned: " + tone)) << probe.logMessages().joinIntoString ("\n");
    EXPECT_EQ (cached(), juce::StringArray ({ "LV2 QV Gain", "LV2 QV Tone", "VST Trivial" }));
}
