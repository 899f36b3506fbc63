// The bar between the folder list and the tabs, and what the main component remembers in its
// settings file: a "restart" here is a new component on the same file, as the app makes one
// at every start. VST_PATH stands for the machine's default folders, so a test can change them.

#include "MainComponentProbe.h"

#include "scanning/DefaultSearchPaths.h"
#include "state/DataFolder.h"
#include "state/WindowSettings.h"

using qvtest::MainComponentProbe;

namespace
{
    using Bounds = juce::Rectangle<int>;
}

// Fixture for tests that close a component and start another on one settings file. The data folder
// is temporary and lasts for the whole test, so what one component writes is there for the next,
// while nothing carries over into another test.
class RememberedLayout : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folders;
    std::optional<qvtest::ScopedEnvironmentVariable> vstPath;

    void SetUp() override { setDefaultFolders ({ "vst-a", "vst-b" }); }

    // Asking twice for one name gives the same folder, because creating a folder that exists
    // succeeds. The reset test relies on this when it names "vst-b" again in its second set of
    // defaults.
    juce::File makeFolder (const juce::String& name) const
    {
        auto folder = folders.getFile().getChildFile (name);
        folder.createDirectory();
        return folder;
    }

    /** Makes the folders and lets VST_PATH name them, so that they lead the default folders. */
    void setDefaultFolders (const juce::StringArray& names)
    {
        // The order of the names is kept: "vst-a" and "vst-b" become "<root>/vst-a:<root>/vst-b",
        // so row 0 of the default list is vst-a.
        juce::StringArray paths;

        for (auto& name : names)
            paths.add (makeFolder (name).getFullPathName());

        // The old override ends before the next one is made, so two of them never overlap.
        vstPath.reset();
        vstPath.emplace ("VST_PATH", paths.joinIntoString (":"));
    }

    static juce::File settingsFile() { return getDataFile (WindowSettings::fileName); }

    /** A new component on the data folder's settings file, as the app makes at every start. */
    static std::unique_ptr<MainComponent> start() { return std::make_unique<MainComponent> (settingsFile()); }

    static int listHeight (MainComponent& component) { return MainComponentProbe (component).pathList().getHeight(); }
};

//==============================================================================
TEST_F (RememberedLayout, TheBarSharesTheHeightBetweenTheFolderListAndTheTabs)
{
    struct Case
    {
        int width, height, drag, expectedList;
        Bounds expectedBar, expectedTabs;
        const char* what;
    };

    // At 900 × 600 everything but the list and the tabs takes 180 of the inner 580 pixels, and
    // the list of six folders starts at its default height of three rows, 74 pixels.
    // clang-format off
    const std::vector<Case> cases{
        { 900, 600,  100, 174, { 10, 354, 880, 10 }, { 10, 364, 880, 226 }, "down: the list grows, the tabs shrink" },
        { 900, 600,  -20,  54, { 10, 234, 880, 10 }, { 10, 244, 880, 346 }, "up: the tabs grow" },
        { 900, 600,  400, 190, { 10, 370, 880, 10 }, { 10, 380, 880, 210 }, "the tabs keep 210 pixels" },
        { 900, 600, -400,  48, { 10, 228, 880, 10 }, { 10, 238, 880, 352 }, "the list keeps two rows" },
        { 900, 300,   50,  74, { 10, 254, 880, 10 }, { 10, 264, 880,  26 }, "no room to give: the list stays as it is" },
        { 900, 300,  -20,  54, { 10, 234, 880, 10 }, { 10, 244, 880,  46 }, "but it can give its room away" },
    };
    // clang-format on

    for (auto& c : cases)
    {
        MainComponent component;
        MainComponentProbe probe{ component };
        component.setSize (c.width, c.height);
        probe.dragSplitBar (c.drag);

        EXPECT_EQ (listHeight (component), c.expectedList) << c.what;
        EXPECT_EQ (probe.splitBar().getBounds(), c.expectedBar) << c.what;
        EXPECT_EQ (probe.views().getBounds(), c.expectedTabs) << c.what;
        EXPECT_EQ (probe.addPathButton().getY(), 40 + c.expectedList + 5) << c.what << ": the buttons follow the list";
        EXPECT_EQ (probe.splitBar().getPosition(), c.expectedList) << c.what;
        EXPECT_FALSE (settingsFile().exists()) << c.what << ": a component without a settings file writes none";
    }

    // The height the user chose survives a window too small for it, and the keys move the bar.
    MainComponent component;
    MainComponentProbe probe{ component };
    probe.dragSplitBar (100);
    ASSERT_EQ (listHeight (component), 174);

    const std::vector<std::pair<int, int>> heightsForWindowHeights{ { 500, 90 }, { 400, 74 }, { 700, 174 } };

    for (auto [windowHeight, expected] : heightsForWindowHeights)
    {
        component.setSize (900, windowHeight);
        EXPECT_EQ (listHeight (component), expected) << windowHeight;
    }

    auto& bar = probe.splitBar();
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (listHeight (component), 174 - SplitBar::keyStep);
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (listHeight (component), MainComponent::minimumFolderListHeight);
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (probe.views().getHeight(), MainComponent::minimumViewsHeight);
    EXPECT_FALSE (bar.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
}

TEST_F (RememberedLayout, TheListsDefaultHeightFollowsWhatItHoldsUntilTheUserSetsOne)
{
    struct Case
    {
        int folders, expectedList;
    };

    // Two rows at least, three at most: a row is 24 pixels, and the outline takes one above
    // and one below. The tabs get what the list leaves of the inner 580 - 180 pixels.
    const std::vector<Case> cases{ { 0, 50 }, { 1, 50 }, { 2, 50 }, { 3, 74 }, { 4, 74 }, { 9, 74 } };

    for (auto& c : cases)
    {
        WindowSettings saved;
        saved.searchFolders.emplace();

        for (int i = 0; i < c.folders; ++i)
            saved.searchFolders->add (makeFolder ("folder-" + juce::String (i)).getFullPathName());

        ASSERT_TRUE (saved.save (settingsFile()));

        auto component = start();
        MainComponentProbe probe{ *component };
        EXPECT_EQ (listHeight (*component), c.expectedList) << c.folders << " folders";
        EXPECT_EQ (probe.views().getHeight(), 400 - c.expectedList) << c.folders << " folders";

        // While the list changes, the controls below it stay where they are.
        component->addSearchPath (makeFolder ("added"));
        probe.removeRow (0);
        EXPECT_EQ (listHeight (*component), c.expectedList) << c.folders << " folders";
        EXPECT_FALSE (WindowSettings::load (settingsFile()).folderListHeight.has_value())
            << c.folders << " folders: the default height is not remembered as the user's";
    }

    // A height the user chose stays whatever the list holds, and comes back after a restart.
    {
        auto component = start();
        MainComponentProbe probe{ *component };
        probe.dragSplitBar (-20);
        ASSERT_EQ (listHeight (*component), 54);
    }

    EXPECT_EQ (WindowSettings::load (settingsFile()).folderListHeight, std::optional<int> (54));
    EXPECT_EQ (listHeight (*start()), 54);
}

//==============================================================================
TEST_F (RememberedLayout, TheSplitAndTheUsersFoldersComeBackAfterARestart)
{
    const auto defaults = getDefaultSearchPaths();
    const auto added = makeFolder ("mine").getFullPathName();
    juce::StringArray expected;

    {
        auto first = start();
        MainComponentProbe probe{ *first };
        EXPECT_EQ (first->getSearchPaths(), defaults);

        probe.dragSplitBar (60);
        probe.removeRow (0);
        first->addSearchPath (juce::File (added));
        expected = defaults;
        expected.remove (0);
        expected.add (added);
        ASSERT_EQ (first->getSearchPaths(), expected);
    }

    {
        auto second = start();
        EXPECT_EQ (second->getSearchPaths(), expected);
        EXPECT_EQ (listHeight (*second), 134);

        // The user's list stays the user's when the machine's defaults change.
        setDefaultFolders ({ "vst-c" });
    }

    auto third = start();
    EXPECT_EQ (third->getSearchPaths(), expected);
}

TEST_F (RememberedLayout, AfterResetTheListFollowsTheDefaultsAgainEvenWhenTheyChange)
{
    {
        auto first = start();
        MainComponentProbe probe{ *first };
        first->addSearchPath (makeFolder ("mine"));
        probe.click (probe.resetPathsButton());
    }

    // No stored list means "follow the defaults". Had the reset stored the folders of that moment,
    // the next start would still show vst-a after the defaults moved on.
    EXPECT_FALSE (WindowSettings::load (settingsFile()).searchFolders.has_value()) << settingsFile().loadFileAsString();

    setDefaultFolders ({ "vst-new", "vst-b" });
    const auto newDefaults = getDefaultSearchPaths();
    EXPECT_EQ (start()->getSearchPaths(), newDefaults);

    // A list the user changed and changed back to the defaults is the defaults too.
    {
        auto second = start();
        MainComponentProbe probe{ *second };
        second->addSearchPath (makeFolder ("mine"));
        // An added folder is the last row, so size - 1 takes away exactly that one and leaves the
        // list equal to the defaults.
        probe.removeRow (second->getSearchPaths().size() - 1);
        ASSERT_EQ (second->getSearchPaths(), newDefaults);
    }

    setDefaultFolders ({ "vst-newer" });
    EXPECT_EQ (start()->getSearchPaths(), getDefaultSearchPaths());
    // Guards the comparison above, which would also hold if both sides had missed the new
    // VST_PATH.
    EXPECT_TRUE (getDefaultSearchPaths()[0].endsWith ("vst-newer"));
}

TEST_F (RememberedLayout, ADamagedSettingsFileGivesTheDefaultsAndIsReplacedByTheNextChange)
{
    const auto defaults = getDefaultSearchPaths();

    for (const char* damaged : { "{\"searchFolders\": [\"/a\", 7], \"folderListHeight\": -3", "\x01\x02garbage" })
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (damaged));

        auto component = start();
        MainComponentProbe probe{ *component };
        EXPECT_EQ (component->getSearchPaths(), defaults) << damaged;
        EXPECT_EQ (listHeight (*component), component->getDefaultFolderListHeight()) << damaged;
        EXPECT_EQ (probe.status(), MainComponent::idleStatus) << damaged;

        probe.dragSplitBar (24);
        const auto reread = WindowSettings::load (settingsFile());
        EXPECT_EQ (reread.folderListHeight, std::optional<int> (component->getDefaultFolderListHeight() + 24))
            << damaged;
        EXPECT_FALSE (reread.searchFolders.has_value()) << damaged;
    }
}

// Without HOME, and with a relative XDG_CONFIG_HOME, there is no data folder. The fixture is not
// used here because it would supply one.
TEST (RememberedLayoutWithoutDataFolder, NothingIsRememberedOrWritten)
{
    qvtest::TemporaryFolder root;
    const auto plugins = root.getFile().getChildFile ("plugins");
    ASSERT_TRUE (plugins.createDirectory());

    const qvtest::ScopedEnvironmentVariable home ("HOME", std::nullopt);
    const qvtest::ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", juce::String ("relative/config"));
    // The working directory belongs to the whole process, so it is put back at the end. Moving it
    // into the temporary root means that a file written to a relative path would turn up in the
    // search below.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (root.getFile().setAsCurrentWorkingDirectory());

    // The app hands over the data folder's file, which is no file here.
    {
        MainComponent component (getDataFile (WindowSettings::fileName));
        MainComponentProbe probe{ component };
        // Goes through the changes that are remembered elsewhere, then an explicit save. None may
        // write a file or put a complaint in the log.
        probe.dragSplitBar (50);
        component.addSearchPath (plugins);
        probe.click (probe.resetPathsButton());
        component.rememberWindowState ("10 10 900 600");
        component.saveSettings();
        EXPECT_TRUE (probe.logLines().isEmpty()) << probe.logLines().joinIntoString ("\n");
    }

    // Searched after the block, so that writes made while the component is destroyed count too.
    // The search covers subfolders and must find just the folder made at the start.
    EXPECT_EQ (root.getFile().findChildFiles (juce::File::findFilesAndDirectories, true),
               juce::Array<juce::File> (plugins));
    previous.setAsCurrentWorkingDirectory();
}

// The table comes back sorted and sized as the user left it, whatever headings the file names;
// and a first start turns to the Plug-ins view only when there are plug-ins to show.
TEST_F (RememberedLayout, TheViewTheSortAndTheColumnWidthsComeBack)
{
    {
        const auto first = start();
        EXPECT_EQ (MainComponentProbe (*first).views().getCurrentTabName(), "Log") << "nothing to show in the table";
    }

    WindowSettings settings;
    settings.shownView = "Plug-ins";
    settings.sortColumn = "Status";
    settings.sortForwards = false;
    settings.columnWidths = { { "Name", 320 }, { "Format", 40 }, { "No such column", 99 } };
    ASSERT_TRUE (settings.save (settingsFile()));

    const auto component = start();
    MainComponentProbe probe (*component);
    EXPECT_EQ (probe.views().getCurrentTabName(), "Plug-ins");

    const auto layout = probe.pluginTable().getColumnLayout();
    EXPECT_EQ (layout.sortColumn, "Status");
    EXPECT_FALSE (layout.sortForwards);

    // Fitted to the table's width, the columns keep their proportions.
    EXPECT_GT (layout.widths.at ("Name"), 4 * layout.widths.at ("Format"));
    EXPECT_EQ (layout.widths.count ("No such column"), 0u);
}
