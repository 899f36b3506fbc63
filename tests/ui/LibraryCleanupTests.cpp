// The Plug-ins view's clean-up with real state files: an Exclude of several files asks first
// and, like "Remove Selected" and "Remove missing", can be undone, the last change first,
// down to the bytes of the files; the filter reads every column and counts what it shows;
// rows outside the searched folders say so.

#include "MainComponentProbe.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/ScanRecords.h"

using qvtest::MainComponentProbe;

class LibraryCleanup : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;
    const juce::File searched = plugins.getFile().getChildFile ("searched"), elsewhere = plugins.getFile().getChildFile ("elsewhere");
    qvtest::ScopedEnvironmentVariable vstPath{ "VST_PATH", searched.getFullPathName() };
    std::unique_ptr<MainComponent> component;
    std::unique_ptr<MainComponentProbe> probe;

    juce::String plate, hall, room, crashy, gone, far, lost;

    /** Every question the window asked, and the answer it waits for. */
    juce::StringArray questions;
    std::function<void (bool)> answer;

    juce::File dataFile (const char* name) const { return data.getDataFolder().getChildFile (name); }

    static juce::PluginDescription describe (const juce::String& name, int uid, const juce::String& file,
                                             const juce::String& category, const juce::String& format = "VST")
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.manufacturerName = "Acme";
        d.category = category;
        d.fileOrIdentifier = file;
        d.uniqueId = d.deprecatedUid = uid;
        return d;
    }

    void SetUp() override
    {
        ASSERT_TRUE (searched.createDirectory() && elsewhere.createDirectory());
        const auto copy = [] (const juce::File& folder, const char* name)
        { return qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, name).getFullPathName(); };

        plate = copy (searched, "Plate.so");
        hall = copy (searched, "Hall.so");
        room = copy (searched, "Room.so");
        crashy = copy (searched, "Crashy.so");
        far = copy (elsewhere, "Far.so");
        gone = searched.getChildFile ("Gone.so").getFullPathName();
        lost = elsewhere.getChildFile ("Lost.so").getFullPathName();

        // Three reverbs whose names do not say so, two files of two plug-ins each, two files
        // that are gone, one of them in a folder the window does not search.
        juce::KnownPluginList cache;
        cache.addType (describe ("Plate", 1, plate, "Reverb"));
        cache.addType (describe ("Big Hall", 2, hall, "Reverb"));
        cache.addType (describe ("Small Hall", 3, hall, "Reverb"));
        cache.addType (describe ("Room A", 4, room, "Delay"));
        cache.addType (describe ("Room B", 5, room, "Delay"));
        cache.addType (describe ("Gone", 6, gone, "Filter"));
        cache.addType (describe ("Far", 7, far, "Synth", "VST3"));
        cache.addType (describe ("Lost", 8, lost, "Filter"));
        ASSERT_TRUE (savePluginCache (cache, dataFile (DataFileNames::pluginCache)));

        // Crashy is on the list by the scanner's own decision, which lapses once it changes.
        ASSERT_TRUE (dataFile (DataFileNames::excludeList).replaceWithText ("# mine\n" + crashy + "\n", false, false, "\n"));
        ScanRecords records;
        records.load (dataFile (DataFileNames::scanRecords));
        ScanRecord crashed;
        crashed.exclusionReason = "crashed a scan";
        crashed.excludedStamp = { 1234, 5678 };
        ASSERT_TRUE (records.update (crashy, crashed));

        component = std::make_unique<MainComponent>();
        probe = std::make_unique<MainComponentProbe> (*component);
        probe->views().setCurrentTabIndex (1);
        component->getLibraryEditor().ask = [this] (const juce::String& question, std::function<void (bool)> reply)
        {
            questions.add (question);
            answer = std::move (reply);
        };
    }

    void TearDown() override
    {
        probe.reset();
        component.reset();
    }

    void selectFiles (const juce::StringArray& files)
    {
        const auto& shown = probe->pluginTable().getRows().getShown();
        juce::SparseSet<int> rows;

        for (int i = 0; i < (int) shown.size(); ++i)
            if (files.contains (shown[(size_t) i]->file))
                rows.addRange ({ i, i + 1 });

        probe->pluginTable().getTable().setSelectedRows (rows);
    }

    const PluginLibraryRow* rowNamed (const juce::String& name)
    {
        for (auto& row : probe->pluginTable().getRows().getAll())
            if (row.name == name)
                return &row;

        return nullptr;
    }

    /** The three files as they are now: the exclude list and the cache byte for byte, the
        records as a load reads them (the file only grows).
    */
    juce::StringArray libraryFiles()
    {
        ScanRecords records;
        records.load (dataFile (DataFileNames::scanRecords));
        juce::StringArray lines;

        for (auto& [path, record] : records.getRecords())
            lines.add (ScanRecords::toLine (path, record));

        return { dataFile (DataFileNames::excludeList).loadFileAsString(),
                 dataFile (DataFileNames::pluginCache).loadFileAsString(), lines.joinIntoString ("\n") };
    }
};

TEST_F (LibraryCleanup, AnExcludeOfSeveralFilesAsksFirstAndUndoPutsBackExactlyWhatWasThere)
{
    const auto before = libraryFiles();
    auto& table = probe->pluginTable();
    auto& undo = probe->undoButton();
    EXPECT_EQ (undo.getButtonText(), "Undo");
    EXPECT_FALSE (undo.isEnabled());

    // Four files, five plug-ins cached (Crashy's exclusion has none), asked about; "Cancel"
    // changes nothing.
    selectFiles ({ plate, hall, room, crashy });
    probe->click (table.getExcludeButton());
    ASSERT_EQ (questions, juce::StringArray ("Exclude 4 files (5 plug-ins)? They will not be loaded again until you scan them again."));
    EXPECT_EQ (libraryFiles(), before) << "excluded before the answer";
    answer (false);
    MainComponentProbe::runPostedMessages();
    EXPECT_EQ (libraryFiles(), before);
    EXPECT_FALSE (undo.isEnabled());

    probe->click (table.getExcludeButton());
    ASSERT_EQ (questions.size(), 2);
    answer (true);
    MainComponentProbe::runPostedMessages();
    EXPECT_EQ (undo.getButtonText(), "Undo: exclude 4 files");
    EXPECT_TRUE (undo.isEnabled());
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).loadFileAsString().contains (hall));

    // What the cache knew of the plug-ins stays in their rows, as the next window reads them too.
    for (auto* window : { component.get(), (MainComponent*) nullptr })
    {
        std::unique_ptr<MainComponent> reopened;
        MainComponentProbe view (window != nullptr ? *window : *(reopened = std::make_unique<MainComponent>()));

        for (auto* name : { "Big Hall", "Small Hall", "Plate" })
        {
            const PluginLibraryRow* row = nullptr;

            for (auto& r : view.pluginTable().getRows().getAll())
                if (r.name == name)
                    row = &r;

            ASSERT_NE (row, nullptr) << name;
            EXPECT_EQ (row->status, "Excluded (by you)") << name;
            EXPECT_EQ (row->vendor, "Acme") << name;
            EXPECT_EQ (row->category, "Reverb") << name;
        }
    }

    // One file is not asked about. A folder taken off the list comes back at its place.
    selectFiles ({ far });
    probe->click (table.getExcludeButton());
    EXPECT_EQ (questions.size(), 2);
    EXPECT_EQ (undo.getButtonText(), "Undo: exclude 1 file");

    const auto folders = component->getSearchPaths();
    probe->removeRow (0);
    EXPECT_EQ (undo.getButtonText(), "Undo: remove folder " + folders[0]);
    EXPECT_TRUE (rowNamed ("Plate")->status.endsWith ("folder not searched)")) << rowNamed ("Plate")->status;

    // The last change first.
    probe->click (undo);
    EXPECT_EQ (component->getSearchPaths(), folders);
    EXPECT_EQ (rowNamed ("Plate")->status, "Excluded (by you)");
    EXPECT_EQ (probe->status(), "Undone: remove folder " + folders[0]);
    probe->click (undo);
    EXPECT_EQ (undo.getButtonText(), "Undo: exclude 4 files");
    EXPECT_EQ (rowNamed ("Far")->status, "OK (folder not searched)");
    probe->click (undo);

    EXPECT_EQ (libraryFiles(), before) << "the scanner's claim on Crashy's line, the cache entries in their order, "
                                          "the user's comment";
    EXPECT_EQ (rowNamed ("Crashy")->status, "Excluded (crashed a scan)");
    EXPECT_EQ (rowNamed ("Big Hall")->status, "OK");
    EXPECT_EQ (undo.getButtonText(), "Undo");
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_EQ (probe->status(), "Undone: exclude 4 files");
}

TEST_F (LibraryCleanup, RemoveMissingTakesTheGoneFilesOfTheSelectionOrAllAndCanBeUndone)
{
    const auto before = libraryFiles();
    auto& table = probe->pluginTable();
    auto& removeMissing = table.getRemoveMissingButton();

    EXPECT_EQ (rowNamed ("Gone")->status, "Unavailable (file missing)");
    EXPECT_EQ (rowNamed ("Lost")->status, "Unavailable (file missing; folder not searched)");
    EXPECT_EQ (rowNamed ("Far")->status, "OK (folder not searched)");

    selectFiles ({ plate });
    EXPECT_FALSE (removeMissing.isEnabled()) << "the selected file is there";

    selectFiles ({ plate, gone });
    ASSERT_TRUE (removeMissing.isEnabled());
    probe->click (removeMissing);
    EXPECT_EQ (rowNamed ("Gone"), nullptr);
    EXPECT_NE (rowNamed ("Lost"), nullptr) << "not selected";
    EXPECT_NE (rowNamed ("Plate"), nullptr);
    EXPECT_EQ (probe->status(), "Removed 1 plug-in whose file no longer exists");

    // With nothing selected, every file that is gone.
    table.getTable().deselectAllRows();
    ASSERT_TRUE (removeMissing.isEnabled());
    probe->click (removeMissing);
    EXPECT_EQ (rowNamed ("Lost"), nullptr);
    EXPECT_FALSE (removeMissing.isEnabled()) << "nothing is missing any more";
    EXPECT_EQ (probe->undoButton().getButtonText(), "Undo: remove 1 missing plug-in");

    probe->click (probe->undoButton());
    EXPECT_NE (rowNamed ("Lost"), nullptr);
    EXPECT_EQ (rowNamed ("Gone"), nullptr);
    probe->click (probe->undoButton());
    EXPECT_EQ (libraryFiles(), before);
    EXPECT_NE (rowNamed ("Gone"), nullptr);
}

TEST_F (LibraryCleanup, TheFilterSearchesEveryColumnAndSaysHowManyRowsItShows)
{
    struct Case
    {
        const char* filter;
        juce::StringArray names;
    };

    const Case cases[] = {
        { "reverb", { "Big Hall", "Plate", "Small Hall" } },     // the category
        { "VST3", { "Far" } },                                   // the format
        { "not searched", { "Far", "Lost" } },                   // the status
        { "elsewhere/", { "Far", "Lost" } },                     // the file
        { "acme", {} },                                          // the vendor: every row of the cache
    };

    auto& table = probe->pluginTable();
    const auto all = (int) table.getRows().getAll().size();

    for (const auto& c : cases)
    {
        table.getFilterField().setText (c.filter);
        MainComponentProbe::runPostedMessages();
        juce::StringArray names;

        for (auto* row : table.getRows().getShown())
            names.add (row->name);

        const auto shown = c.names.isEmpty() ? all - 1 : c.names.size(); // Crashy has no vendor
        EXPECT_EQ (table.getFilterCount().getText(), juce::String (shown) + " of " + juce::String (all)) << c.filter;

        if (! c.names.isEmpty())
        {
            EXPECT_EQ (names, c.names) << c.filter;
        }
    }

    table.getFilterField().setText ({});
    MainComponentProbe::runPostedMessages();
    EXPECT_EQ (table.getFilterCount().getText(), "") << "no count while every row shows";
}
