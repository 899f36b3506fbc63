// The window worked with the keyboard alone, and described to assistive technology: the Tab
// key's round, the table's arrow keys with the details following, the keys the buttons name,
// and a title and a description on every control. (The keys acting on the rows, with the
// focus in the table or in the filter, are tried on the real window in WindowRestartTests.)

#include "MainComponentProbe.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"

using qvtest::MainComponentProbe;

class KeyboardAndAccessibility : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;
    juce::StringArray files;
    std::unique_ptr<MainComponent> component;
    std::unique_ptr<MainComponentProbe> probe;

    void SetUp() override
    {
        juce::KnownPluginList cache;

        for (auto* name : { "Alpha", "Beta", "Gamma" })
        {
            const auto file =
                qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), juce::String (name) + ".so");
            files.add (file.getFullPathName());

            juce::PluginDescription d;
            d.name = name;
            d.pluginFormatName = "VST";
            d.fileOrIdentifier = file.getFullPathName();
            d.uniqueId = d.deprecatedUid = files.size();
            cache.addType (d);
        }

        ASSERT_TRUE (savePluginCache (cache, getDataFile (DataFileNames::pluginCache)));

        component = std::make_unique<MainComponent>();
        probe = std::make_unique<MainComponentProbe> (*component);
    }

    void TearDown() override
    {
        probe.reset();
        component.reset();
    }

    /** The titles of the controls the Tab key visits from the first one on, until the round ends. */
    juce::StringArray tabRound()
    {
        juce::StringArray titles;
        juce::Component* current = &probe->pathList();

        for (int i = 0; current != nullptr && i < 50; ++i)
        {
            titles.add (current->getTitle());
            current = current->createKeyboardFocusTraverser()->getNextComponent (current);
        }

        return titles;
    }
};

TEST_F (KeyboardAndAccessibility, TabReachesTheTableWhoseArrowKeysMoveTheSelectionAndTheDetails)
{
    // The tab buttons are in the round, and Return on one shows its view.
    auto& tabBar = probe->views().getTabbedButtonBar();
    juce::Component& pluginsTab = *tabBar.getTabButton (1);
    EXPECT_TRUE (pluginsTab.getWantsKeyboardFocus());
    EXPECT_TRUE (pluginsTab.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    MainComponentProbe::runPostedMessages();
    ASSERT_EQ (probe->views().getCurrentTabIndex(), 1);

    const juce::StringArray firstPart{ "Plugin directories",
                                       "Add Path...",
                                       "Remove Selected",
                                       "Reset to Defaults",
                                       "Scan Plugins",
                                       "Divider between folders and views",
                                       "Log",
                                       "Plug-ins",
                                       "Filter",
                                       "Plug-ins and files" };
    auto firstRound = firstPart;
    firstRound.add ("Selected files"); // read-only text, reached to be read or copied
    EXPECT_EQ (tabRound(), firstRound) << "with nothing selected the table's buttons are disabled, and out of the round";

    // Down selects the first row, and each move takes the details along.
    auto& table = probe->pluginTable();
    auto& list = table.getTable();
    const auto& shown = table.getRows().getShown();

    struct Step
    {
        juce::KeyPress key;
        int expectedRow;
    };

    const std::vector<Step> steps{ { juce::KeyPress (juce::KeyPress::downKey), 0 },
                                   { juce::KeyPress (juce::KeyPress::downKey), 1 },
                                   { juce::KeyPress (juce::KeyPress::endKey), 2 },
                                   { juce::KeyPress (juce::KeyPress::downKey), 2 },
                                   { juce::KeyPress (juce::KeyPress::upKey), 1 } };

    for (auto& step : steps)
    {
        EXPECT_TRUE (list.keyPressed (step.key)) << step.key.getTextDescription();
        ASSERT_EQ (list.getNumSelectedRows(), 1);
        ASSERT_EQ (list.getSelectedRow(), step.expectedRow) << step.key.getTextDescription();
        EXPECT_TRUE (table.getDetails().getText().startsWith (shown[(size_t)step.expectedRow]->file))
            << table.getDetails().getText();
    }

    auto withButtons = firstPart;
    withButtons.addArray ({ "Scan again", "Exclude", "Show in folder", "Selected files" });
    EXPECT_EQ (tabRound(), withButtons);

    // Each button names its key in its tooltip.
    const std::vector<std::pair<juce::Button*, const char*>> tooltipKeys{
        { &table.getScanAgainButton(), "(Return)" },
        { &table.getExcludeButton(), "(Delete or Backspace)" },
        { &table.getShowInFolderButton(), "(Ctrl+Shift+R)" }
    };

    for (auto [button, keys] : tooltipKeys)
        EXPECT_TRUE (button->getTooltip().endsWith (keys)) << button->getTooltip();

    for (auto& shortcut : table.getShortcuts())
        EXPECT_TRUE (shortcut.button == &table.getScanAgainButton() || shortcut.button == &table.getExcludeButton() ||
                     shortcut.button == &table.getShowInFolderButton());
}

TEST_F (KeyboardAndAccessibility, EveryVisibleControlHasATitleAndADescription)
{
    probe->selectFile (files[0]);

    for (int tab = 0; tab < probe->views().getNumTabs(); ++tab)
    {
        probe->views().setCurrentTabIndex (tab);
        int controls = 0;

        // JUCE's own parts (viewports, rows, scroll bars) are described by the widget that holds them.
        std::function<void (juce::Component&)> check = [&] (juce::Component& c)
        {
            const bool isControl =
                dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Label*> (&c) != nullptr ||
                dynamic_cast<juce::TextEditor*> (&c) != nullptr || dynamic_cast<juce::ListBox*> (&c) != nullptr ||
                dynamic_cast<juce::ProgressBar*> (&c) != nullptr ||
                dynamic_cast<juce::TabbedComponent*> (&c) != nullptr ||
                dynamic_cast<juce::TabbedButtonBar*> (&c) != nullptr ||
                dynamic_cast<juce::TableHeaderComponent*> (&c) != nullptr || dynamic_cast<SplitBar*> (&c) != nullptr ||
                dynamic_cast<LogView*> (&c) != nullptr || dynamic_cast<PluginTable*> (&c) != nullptr;

            if (isControl)
            {
                ++controls;
                const auto name = juce::String (typeid (c).name()) + " '" + c.getTitle() + "'";
                EXPECT_TRUE (c.getTitle().isNotEmpty()) << name << " in tab " << tab;
                EXPECT_TRUE (c.getDescription().isNotEmpty()) << name << " in tab " << tab;
            }

            for (auto* child : c.getChildren())
                if (child->isVisible())
                    check (*child);
        };

        check (*component);

        // The eleven controls around the tabs, the tabs with their bar and two buttons, and the
        // log or the plug-in view with its eight parts.
        EXPECT_GE (controls, tab == 0 ? 16 : 23) << "tab " << tab;
    }
}
