// The "Plug-ins" view of the main component: filled from a data folder that holds a cache, an
// exclude list and records, and acting on it with real files and a real scan.

#include "MainComponentProbe.h"

#include "../support/Processes.h"
#include "../support/X11Display.h"

#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/ExcludeList.h"
#include "state/LastScanSummary.h"
#include "state/PluginCache.h"
#include "state/ScanRecords.h"

using qvtest::MainComponentProbe;

// Prepares a data folder as earlier sessions would have left it and opens a window on it, with the
// plug-in table as the current tab. The tests then act through the table or change the files
// behind it, and compare rows, status line and files. The plug-in folder is declared before the
// environment variable that names it, and the component is made in SetUp, after the files it reads
// have been written.
class PluginTableView : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;

    // The window searches the fixtures' folder, as a user's searches the folders of the library.
    qvtest::ScopedEnvironmentVariable vstPath{ "VST_PATH", plugins.getFile().getFullPathName() };
    // Held by pointer because the component must not exist until SetUp has written the cache, the
    // exclude list and the records. A plain member would be built before that and would read an
    // empty data folder.
    std::unique_ptr<MainComponent> component;
    std::unique_ptr<MainComponentProbe> probe;

    juce::String goodVst, excludedVst3, crashedVst, failedVst;

    juce::File dataFile (const char* name) const { return data.getDataFolder().getChildFile (name); }

    // Builds a plug-in as the cache would hold it. The uid also ends the version, so uid 2 gives
    // "1.2.2" and the twins can be told apart in the details. The identifier that JUCE derives
    // comes from format, name, file and uid, so calling this again with the same arguments gives
    // the identifier of the cached plug-in.
    static juce::PluginDescription describe (const juce::String& name, int uid, const juce::String& file)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST";
        d.manufacturerName = "QV Fixtures";
        d.category = "Effect";
        d.fileOrIdentifier = file;
        d.uniqueId = d.deprecatedUid = uid;
        d.version = "1.2." + juce::String (uid);
        d.numInputChannels = 2;
        d.numOutputChannels = 2;
        return d;
    }

    void SetUp() override
    {
        // One file with two cached plug-ins, a real VST3 the user excluded, a file the scanner
        // excluded after a crash, and one whose last attempt failed.
        goodVst = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile(), "Twins.so").getFullPathName();
        excludedVst3 = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, plugins.getFile()).getFullPathName();
        // The paths of the crashed and the failed plug-in are only names: no file is created for
        // them. That is enough for the lists and the records, and the first test relies on it when
        // it expects that the missing file cannot be scanned again.
        crashedVst = plugins.getFile().getChildFile ("Crashy.so").getFullPathName();
        failedVst = plugins.getFile().getChildFile ("Broken.so").getFullPathName();

        juce::KnownPluginList cache;
        cache.addType (describe ("Twin A", 1, goodVst));
        // The second twin differs where the details have special wording: an instrument, no
        // inputs, a single output and no category. These become "no inputs", "1 output" and a line
        // that ends without a category.
        auto instrument = describe ("Twin B", 2, goodVst);
        instrument.isInstrument = true;
        instrument.category = {};
        instrument.numInputChannels = 0;
        instrument.numOutputChannels = 1;
        cache.addType (instrument);
        // A failed assertion in SetUp makes GoogleTest skip the test body. TearDown still runs
        // then, and resetting the two pointers is harmless when they are null.
        ASSERT_TRUE (savePluginCache (cache, dataFile (DataFileNames::pluginCache)));

        // The comment line stands for something the user wrote and must survive later edits. JUCE
        // writes "\r\n" line ends unless told otherwise; the last argument keeps plain line feeds,
        // which a later test looks for after "# mine".
        ASSERT_TRUE (dataFile (DataFileNames::excludeList)
                         .replaceWithText ("# mine\n" + excludedVst3 + "\n" + crashedVst + "\n", false, false, "\n"));

        // Only the crashed file gets a reason for its exclusion. The excluded VST3 is on the same
        // list without a record, and this difference is what the table shows as "Excluded (crashed
        // a scan)" against "Excluded (by you)".
        ScanRecords records;
        records.load (dataFile (DataFileNames::scanRecords));
        ScanRecord crashed;
        crashed.exclusionReason = "crashed a scan";
        ASSERT_TRUE (records.update (crashedVst, crashed));
        ScanRecord failed;
        failed.failed = true;
        ASSERT_TRUE (records.update (failedVst, failed));

        component = std::make_unique<MainComponent>();
        // Set before any scan is started, so that the scans of these tests run the scanner
        // executable that the test support names.
        component->scannerExecutable = qvtest::getScannerExecutable();
        probe = std::make_unique<MainComponentProbe> (*component);
        probe->views().setCurrentTabIndex (1);
    }

    void TearDown() override
    {
        // The probe was made from the component, so it goes first. Both are gone before the
        // members that hold the environment variable and the temporary folders are destroyed.
        probe.reset();
        component.reset();
    }

    // Searches all rows and not just those shown, so a filter or the sort order does not affect
    // the result. It returns copies, which stay valid when the table reads its rows anew. A file
    // with several plug-ins has a row for each; one without a known plug-in has a single row as
    // long as a list or record names it.
    std::vector<PluginLibraryRow> rowsOfFile (const juce::String& file)
    {
        std::vector<PluginLibraryRow> found;

        for (auto& row : probe->pluginTable().getRows().getAll())
            if (row.file == file)
                found.push_back (row);

        return found;
    }
};

TEST_F (PluginTableView, ShowsTheDataFolderWithStatusesFilterAndSort)
{
    EXPECT_EQ (probe->views().getTabNames(), juce::StringArray ({ "Log", "Plug-ins" }));

    // Sorted by name at first.
    EXPECT_EQ (probe->tableRows(), juce::StringArray ({ "Broken | Failed", "Crashy | Excluded (crashed a scan)",
                                                        "Trivial | Excluded (by you)", "Twin A | OK", "Twin B | OK" }));

    auto& table = probe->pluginTable();
    table.getTable().getHeader().setSortColumnId (PluginLibraryRows::status, false);
    // The table takes up a new sort order or filter through posted messages, so these have to run
    // before the rows are read; otherwise the old order would be compared.
    MainComponentProbe::runPostedMessages();
    // Descending by the status text: "OK" comes before "Failed", then "Excluded (crashed a scan)"
    // before "Excluded (by you)". Rows of equal status stay in ascending order of name, so Twin A
    // is still above Twin B.
    EXPECT_EQ (probe->tableRows(),
               juce::StringArray ({ "Twin A | OK", "Twin B | OK", "Broken | Failed",
                                    "Crashy | Excluded (crashed a scan)", "Trivial | Excluded (by you)" }));

    // The filter ignores letter case and looks in several columns. "EXCLUDED" is found in the
    // status, and "fixtures" in the vendor, which only the twins have, as nothing is known about
    // the makers of the other three files.
    struct Case
    {
        const char* filter;
        juce::StringArray expected;
    };

    const std::vector<Case> cases{
        { "EXCLUDED", { "Crashy | Excluded (crashed a scan)", "Trivial | Excluded (by you)" } },
        { "fixtures", { "Twin A | OK", "Twin B | OK" } }, // the vendor
        { "broken.so", { "Broken | Failed" } },           // the file
        { "twin b", { "Twin B | OK" } },                  // the name
        { "nothing like it", {} },
    };

    for (auto& c : cases)
    {
        table.getFilterField().setText (c.filter);
        MainComponentProbe::runPostedMessages();
        EXPECT_EQ (probe->tableRows(), c.expected) << c.filter;
    }

    // The filter is taken away again, as the last case leaves no rows at all and the selections
    // below need theirs.
    table.getFilterField().setText ({});
    MainComponentProbe::runPostedMessages();

    // A selected file shows its path, how many plug-ins it holds, and what a host user looks
    // up of each of them, whichever of its rows is selected.
    const auto idOf = [&] (const juce::String& name)
    {
        // The identifier is taken from the table's own rows rather than written out, because it
        // depends on the file's path, and that is in a new temporary folder each time. An unknown
        // name gives an empty text, which would make the comparison of the details fail.
        for (auto& row : rowsOfFile (goodVst))
            if (row.name == name)
                return row.identifier;

        return juce::String();
    };

    const auto twinsDetails = goodVst + ": holds 2 plug-ins\n"
                                        "  Twin A by QV Fixtures, version 1.2.1\n"
                                        "    VST effect, 2 inputs, 2 outputs, category Effect\n"
                                        "    Identifier: " + idOf ("Twin A") + "\n"
                                        "  Twin B by QV Fixtures, version 1.2.2\n"
                                        "    VST instrument, no inputs, 1 output\n"
                                        "    Identifier: " + idOf ("Twin B");
    probe->selectFile (goodVst);
    EXPECT_EQ (table.getDetails().getText(), twinsDetails);
    const auto& shown = table.getRows().getShown();
    const auto twinB = std::find_if (shown.begin(), shown.end(), [] (auto* row) { return row->name == "Twin B"; });
    ASSERT_NE (twinB, shown.end());
    // The list box wants a row number among the rows shown, which is the distance from the start
    // of that list. Only one twin's row is selected this way, and the details must still tell of
    // both, since they belong to the file.
    table.getTable().selectRow ((int) (twinB - shown.begin())); // one row of the file alone
    EXPECT_EQ (table.getDetails().getText(), twinsDetails);
    probe->selectFile (goodVst);

    EXPECT_TRUE (table.getExcludeButton().isEnabled());
    EXPECT_TRUE (table.getScanAgainButton().isEnabled());

    probe->selectFile (excludedVst3);
    EXPECT_FALSE (table.getExcludeButton().isEnabled()) << "it is excluded already";
    EXPECT_TRUE (table.getScanAgainButton().isEnabled());

    probe->selectFile (failedVst);
    // Excluding needs nothing but the path, so it is offered for a file that no longer exists,
    // while scanning needs the file itself. The record holds no attempt yet, so the details
    // consist of the path alone.
    EXPECT_TRUE (table.getExcludeButton().isEnabled());
    EXPECT_FALSE (table.getScanAgainButton().isEnabled()) << "the file is gone: nothing to load";
    EXPECT_EQ (table.getDetails().getText(), failedVst);

    probe->selectFile (excludedVst3);

    // The picture is saved for people to look at; the test checks only that the file was written.
    component->setVisible (true);
    const auto shot = component->createComponentSnapshot (component->getLocalBounds());
    EXPECT_TRUE (qvtest::saveArtefact (shot, "window-plugin-table.png").existsAsFile());
}

TEST_F (PluginTableView, ScanAgainBringsAnExcludedFileBackAndExcludeTakesAWholeFileOut)
{
    auto& table = probe->pluginTable();

    probe->selectFile (excludedVst3);
    probe->press (table.getScanAgainButton());
    // The buttons must have switched by the time the press returns, before any message is pumped.
    // That keeps a second click from starting another scan.
    EXPECT_EQ (probe->buttonStates(), MainComponentProbe::scanningButtons());
    EXPECT_FALSE (table.getScanAgainButton().isEnabled()) << "never during a scan";

    ASSERT_TRUE (qvtest::pumpUntil ([&] { return probe->buttonStates() == MainComponentProbe::idleButtons(); }, 60000));
    EXPECT_TRUE (probe->status().startsWith ("Complete! Found 1 new plugins")) << probe->status();

    // The view reads the library again on its own thread once the scan is done.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return ! rowsOfFile (excludedVst3).empty() && rowsOfFile (excludedVst3)[0].status == "New"; }, 10000));
    const auto rows = rowsOfFile (excludedVst3);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].status, "New") << "the cache did not hold it when the scan started";
    EXPECT_EQ (rows[0].format, "VST3");
    EXPECT_TRUE (rows[0].identifier.isNotEmpty());

    const auto excludeList = dataFile (DataFileNames::excludeList).loadFileAsString();
    // Scanning an excluded file again takes exactly its own line off the list. The comment and the
    // other excluded path have to be there still, so the list must be edited and not written
    // afresh from what the table knows.
    EXPECT_FALSE (excludeList.contains (excludedVst3));
    EXPECT_TRUE (excludeList.contains ("# mine\n")) << "the user's other lines stay";
    EXPECT_TRUE (excludeList.contains (crashedVst));
    EXPECT_TRUE (probe->logMessages().contains ("Taken off the exclude list: " + excludedVst3));
    EXPECT_TRUE (probe->logMessages().joinIntoString ("\n").contains ("Files:\n  " + excludedVst3 + "\n"))
        << probe->logMessages().joinIntoString ("\n");

    // A scan of one file judges no other: the two cached plug-ins of another file stay.
    EXPECT_EQ (rowsOfFile (goodVst).size(), 2u);
    EXPECT_TRUE (dataFile (DataFileNames::pluginCache).loadFileAsString().contains (goodVst));

    probe->selectFile (goodVst);
    // Runs after the scan has ended, as the exclusion changes the cache and the exclude list, and
    // the window refuses that while a scan holds the data folder. No messages are pumped before
    // the checks below, so both files and the rows must be up to date when the click returns.
    probe->click (table.getExcludeButton());

    // The cache holds nothing of the file now; its rows still say what it held.
    const auto excludedRows = rowsOfFile (goodVst);
    ASSERT_EQ (excludedRows.size(), 2u);

    for (auto& row : excludedRows)
    {
        EXPECT_EQ (row.status, "Excluded (by you)");
        EXPECT_EQ (row.vendor, "QV Fixtures") << row.name;
        EXPECT_EQ (row.category, row.name == "Twin B" ? "" : "Effect") << row.name << ": the instrument had none";
        EXPECT_TRUE (row.isExcluded);
    }

    // The order in which the two rows come is not what is tested, so the names are sorted before
    // they are compared.
    juce::StringArray names{ excludedRows[0].name, excludedRows[1].name };
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Twin A", "Twin B" }));
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).loadFileAsString().contains (goodVst));
    EXPECT_TRUE (dataFile (DataFileNames::excludeList).loadFileAsString().contains (goodVst));
    EXPECT_TRUE (probe->status().contains ("Twin A") && probe->status().contains ("Twin B")) << probe->status();

    // The user's own exclusion carries no scanner reason, so it never lapses.
    ScanRecords records;
    records.load (dataFile (DataFileNames::scanRecords));
    // Ends the contrast set up in SetUp: the crashed file's record carries a reason from the
    // scanner, and this one must carry none, although both are on the same exclude list.
    EXPECT_FALSE (records.get (goodVst).isExcludedByScanner());
}

TEST_F (PluginTableView, ShowsWhatTheCommandLineChangedWhileTheWindowIsOpen)
{
    // Makes sure that the row is there to begin with; otherwise the wait for its disappearance
    // would succeed at once and prove nothing.
    ASSERT_EQ (rowsOfFile (excludedVst3).size(), 1u);

    const auto run = qvtest::runProcess ({ QV_CLI_EXECUTABLE, "--forget", excludedVst3 });
    ASSERT_EQ (run.exitCode, 0) << run.stdErr;

    // The file is on no list now and the cache holds nothing of it: its row goes.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return rowsOfFile (excludedVst3).empty(); }, 10000));
    EXPECT_EQ (rowsOfFile (crashedVst).size(), 1u);
}

TEST_F (PluginTableView, ExcludeWaitsWhileACommandLineScanHoldsTheDataFolder)
{
    // Lies outside the folder that the window searches, so the command line's scan adds no file to
    // the table's own rows.
    qvtest::TemporaryFolder busyFolder;
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST, busyFolder.getFile()).getFullPathName();
    // Both files are read before the other scan starts, so the comparison after the click covers
    // the click and that scan together: neither may have changed them.
    const auto cacheBefore = dataFile (DataFileNames::pluginCache).loadFileAsString();
    const auto excludeListBefore = dataFile (DataFileNames::excludeList).loadFileAsString();

    {
        qvtest::BackgroundProcess scan ({ QV_CLI_EXECUTABLE, "--jobs", "1", busyFolder.getFile().getFullPathName() },
                                        data.getConfigHome().getChildFile ("cli-output.txt"));
        // Waiting for the marker to name this plug-in makes sure that the scan is really under way
        // and holds the folder before the button is clicked. With one job at a time the marker
        // holds a single path, so it can be compared directly.
        ASSERT_TRUE (qvtest::pumpUntil (
            [&] { return readLoadingMarker (dataFile (DataFileNames::loadingMarker)) == hang; }, 20000));

        probe->selectFile (goodVst);
        probe->click (probe->pluginTable().getExcludeButton());

        EXPECT_TRUE (probe->status().startsWith ("Another ")) << probe->status();
        EXPECT_EQ (dataFile (DataFileNames::pluginCache).loadFileAsString(), cacheBefore);
        EXPECT_EQ (dataFile (DataFileNames::excludeList).loadFileAsString(), excludeListBefore);
        EXPECT_EQ (rowsOfFile (goodVst).size(), 2u);

        scan.kill (SIGINT);
        int exitCode = 0;
        // The process has to be gone before the test goes on, because its hold on the data folder
        // ends with it. The inner block then also ends the life of the object that stands for the
        // process.
        ASSERT_TRUE (scan.waitForExit (20000, exitCode));
    }

    // Once the folder is free the window says so, and the same click goes through.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return probe->status() == MainComponent::idleStatus; }, 10000));
    probe->selectFile (goodVst);
    probe->click (probe->pluginTable().getExcludeButton());
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).loadFileAsString().contains (goodVst));
}

// The details tell how the selected file's last attempt went, and the header sums the most
// recent completed scan up; both come from the files, so they are there after a restart.
TEST_F (PluginTableView, DetailsTellTheLastAttemptAndTheHeaderSumsUpTheLastScan)
{
    auto& table = probe->pluginTable();
    EXPECT_EQ (table.getSummary().getText(), "No scan has completed yet");

    ScanRecords records;
    records.load (dataFile (DataFileNames::scanRecords));
    // Starts from the stored record and changes a copy, so that what SetUp noted about the failure
    // is kept and only the attempts are added.
    auto failed = records.get (failedVst);
    // JUCE counts months from 0, so 11 is December and the expected texts say 2026-12-16. The time
    // is taken as local, as it is when shown.
    const auto started = juce::Time (2026, 11, 16, 21, 40, 3);
    failed.lastAttempt = { started.toMilliseconds(), 1250, "crashed, signal 11", {}, { "licence \\x1b[31mmissing" } };
    // Starts 8.5 seconds before the last attempt: 21:40:03 less 8.5 s is 21:39:54.5, shown as
    // 21:39:54 because the fraction is dropped. The durations are in milliseconds, so 8000 reads
    // "8.00 s" and 1250 reads "1.25 s".
    failed.earlierAttempts = { { (started - juce::RelativeTime::seconds (8.5)).toMilliseconds(), 8000, "timed out",
                                 "limit 8 s", { "waiting for the licence server" } } };
    ASSERT_TRUE (records.update (failedVst, failed));

    LastScanSummary lastScan;
    lastScan.finishedAt = juce::Time (2026, 11, 16, 21, 41, 0).toMilliseconds();
    // A new plug-in is noted by file and identifier. The identifier is taken from the row itself,
    // so the table can match the two and change that row's status from "OK" to "New".
    lastScan.newPlugins.push_back ({ goodVst, rowsOfFile (goodVst)[0].identifier });
    // A removed plug-in is no longer in the cache, so the summary carries its name, format, vendor
    // and category itself. The row "Gone | Removed" can be built from nothing else.
    lastScan.removedPlugins.push_back ({ plugins.getFile().getChildFile ("Gone.so").getFullPathName(), "VST-Gone-1-1",
                                         "Gone", "VST", "QV Fixtures", "Effect" });
    lastScan.failedFiles.add (failedVst);
    ASSERT_TRUE (lastScan.save (dataFile (DataFileNames::lastScan)));

    table.reload();
    EXPECT_EQ (table.getSummary().getText(), "Last scan 2026-12-16 21:41: 1 new, 0 updated, 1 removed, 1 failed");
    EXPECT_TRUE (probe->tableRows().contains ("Broken | Failed (crashed, signal 11)")) << probe->tableRows().joinIntoString ("\n");
    EXPECT_TRUE (probe->tableRows().contains ("Gone | Removed")) << probe->tableRows().joinIntoString ("\n");
    EXPECT_EQ (rowsOfFile (goodVst)[0].status, "New");

    probe->selectFile (failedVst);
    // Attempts are told from the earliest to the last, each followed by its own output. A detail
    // such as the limit stands in brackets after the outcome and is left out when empty, as in the
    // last attempt. The backslash sequence is plain text in the record and must come out
    // unchanged.
    EXPECT_EQ (table.getDetails().getText(), failedVst + "\n"
                                             "  Earlier attempt 2026-12-16 21:39:54, 8.00 s: timed out (limit 8 s)\n"
                                             "  What the plug-in printed last:\n"
                                             "    waiting for the licence server\n"
                                             "  Last attempt 2026-12-16 21:40:03, 1.25 s: crashed, signal 11\n"
                                             "  What the plug-in printed last:\n"
                                             "    licence \\x1b[31mmissing");

    component->setVisible (true);
    const auto shot = component->createComponentSnapshot (component->getLocalBounds());
    EXPECT_TRUE (qvtest::saveArtefact (shot, "window-plugin-table-last-attempt.png").existsAsFile());
}

// "Scan again" of some files changes only their colours: the header keeps the line of the last
// scan of the folders and adds one for the later scan, with what that scan found by itself.
// Each case starts from the summary file as a scan left it (as text, in the form older versions
// wrote too), then applies the scans of given files that followed, as the engine keeps them.
TEST_F (PluginTableView, TheHeaderKeepsTheLastScanOfTheFoldersAndAddsALineForALaterScanOfFiles)
{
    const auto twinA = describe ("Twin A", 1, goodVst).createIdentifierString();
    const auto twinB = describe ("Twin B", 2, goodVst).createIdentifierString();
    const auto at = [] (int day, int hours, int minutes) { return juce::Time (2026, 11, day, hours, minutes, 0).toMilliseconds(); };

    // Written out by hand so that the test fixes the stored form itself and does not depend on
    // what save() writes at present. JSON::toString adds the quotes and escapes to the paths and
    // identifiers.
    const auto fullScanFile = "{\"finishedAt\":" + juce::String (at (16, 21, 41)) + ",\n\"new\":[\n{\"file\":"
                              + juce::JSON::toString (goodVst) + ",\"identifier\":" + juce::JSON::toString (twinA)
                              + "}],\n\"updated\":[],\n\"removed\":[],\n\"failed\":[\n" + juce::JSON::toString (failedVst)
                              + "]}\n";

    // One later scan of given files: when it ended, which files it was given, and what it found.
    // New plug-ins are listed by identifier only, since they are all taken to be in the file with
    // the twins.
    struct ScanOfFiles
    {
        juce::int64 finishedAt;
        juce::StringArray files, newIdentifiers, failedFiles;
    };

    struct Case
    {
        const char* what;
        juce::String stored;
        std::vector<ScanOfFiles> scans;
        juce::String header, twinAStatus, twinBStatus;
    };

    const auto fullLine = juce::String ("Last scan 2026-12-16 21:41: 1 new, 0 updated, 0 removed, 1 failed");
    const std::vector<Case> cases{
        { "a scan of the folders alone", fullScanFile, {}, fullLine, "New", "OK" },
        { "two files again on the same day", fullScanFile,
          { { at (16, 21, 50), { goodVst, failedVst }, { twinB }, { failedVst } } },
          fullLine + "\nThen 2 files scanned again 21:50: 1 new, 0 updated, 0 removed, 1 failed", "OK", "New" },
        { "another scan of one file the next day: only the latest is told", fullScanFile,
          { { at (16, 21, 50), { goodVst, failedVst }, { twinB }, { failedVst } },
            { at (17, 9, 5), { failedVst }, {}, {} } },
          fullLine + "\nThen 1 file scanned again 2026-12-17 09:05: 0 new, 0 updated, 0 removed, 0 failed", "OK", "New" },
        { "the same file given twice counts once", fullScanFile,
          { { at (16, 22, 0), { goodVst, goodVst }, {}, {} } },
          fullLine + "\nThen 1 file scanned again 22:00: 0 new, 0 updated, 0 removed, 0 failed", "OK", "OK" },
        { "no scan of the folders before", {},
          { { at (16, 21, 50), { goodVst }, { twinA, twinB }, {} } },
          "1 file scanned again 2026-12-16 21:50: 2 new, 0 updated, 0 removed, 0 failed", "New", "New" },
        { "a later scan's counts cut short are passed over",
          fullScanFile.replace ("]}\n", "],\n\"scanOfFiles\":{\"finishedAt\":" + juce::String (at (16, 21, 50)) + ",\"files\":2,\"new\":1}}\n"),
          {}, fullLine, "New", "OK" },
    };

    const auto summaryFile = dataFile (DataFileNames::lastScan);

    for (const auto& c : cases)
    {
        // Each case starts without a summary file, so nothing carries over from the one before.
        // The case with no stored text leaves it missing, and loading must then give a summary
        // without any scan of the folders.
        summaryFile.deleteFile();

        if (c.stored.isNotEmpty())
        {
            ASSERT_TRUE (summaryFile.replaceWithText (c.stored, false, false, "\n")) << c.what;
        }

        for (const auto& scan : c.scans)
        {
            // Holds what this one scan found by itself. Combining it with the stored summary is
            // left to afterScanOfFiles, and the result is saved before the next scan loads it, so
            // several scans add up as they would one after another.
            LastScanSummary own;
            own.finishedAt = scan.finishedAt;
            own.failedFiles = scan.failedFiles;

            for (auto& identifier : scan.newIdentifiers)
                own.newPlugins.push_back ({ goodVst, identifier });

            ASSERT_TRUE (LastScanSummary::afterScanOfFiles (LastScanSummary::load (summaryFile), scan.files, own).save (summaryFile))
                << c.what;
        }

        probe->pluginTable().reload();
        EXPECT_EQ (probe->pluginTable().getSummary().getText(), c.header) << c.what;

        const auto rows = rowsOfFile (goodVst);
        ASSERT_EQ (rows.size(), 2u) << c.what;
        // The order of the two rows is not relied on: with two rows, the one that does not have
        // the name at index 0 is the other.
        EXPECT_EQ ((rows[0].name == "Twin A" ? rows[0] : rows[1]).status, c.twinAStatus) << c.what;
        EXPECT_EQ ((rows[0].name == "Twin B" ? rows[0] : rows[1]).status, c.twinBStatus) << c.what;

        // Two lines of the header's 13-pixel font show whole, and the table starts below them.
        auto& table = probe->pluginTable();
        // The expected header decides how much room is asked for: two lines of 13 need a label at
        // least 28 high, one line at least 15. The table has to start below the label, so it must
        // move down when the second line appears.
        const auto lines = juce::StringArray::fromLines (c.header).size();
        EXPECT_GE (table.getSummary().getHeight() - 2, lines * 13) << c.what;
        EXPECT_GE (table.getTable().getY(), table.getSummary().getBottom()) << c.what;

        // Only headers of two lines that come from a single later scan are worth a picture.
        if (lines > 1 && c.scans.size() == 1)
        {
            component->setVisible (true);
            EXPECT_TRUE (qvtest::saveArtefact (component->createComponentSnapshot (component->getLocalBounds()),
                                               "window-plugin-table-scan-of-files.png")
                             .existsAsFile());
        }
    }
}

// At the window's default size the status column shows the common statuses whole; a text a
// cell cuts short (a long status, a deep path) shows whole as the cell's tooltip, one that
// shows whole has none.
TEST_F (PluginTableView, TheCommonStatusesFitAndACutTextIsTheCellsTooltip)
{
    // The column widths checked below belong to this size, so the test stops here if the default
    // size changes, instead of reporting texts that do not fit.
    ASSERT_EQ (component->getWidth(), 900);
    ASSERT_EQ (component->getHeight(), 600);
    auto& table = probe->pluginTable();
    auto& header = table.getTable().getHeader();
    const juce::Font cellFont (14.0f);
    // The room for the text is the column's width less 8 pixels, and the statuses are measured in
    // a 14-pixel font. Both have to agree with how the table paints its cells, or the measurement
    // says nothing about what is cut.
    const auto statusRoom = header.getColumnWidth (PluginLibraryRows::status) - 8;

    for (auto* status : { "Excluded (no plug-in found)", "Excluded (crashed a scan)", "Excluded (by you)",
                          "Excluded (no VST3 entry point)", "Failed (crashed, signal 11)", "Failed (timed out, kept)",
                          "Failed (library not opened)", "Incompatible (Windows DLL)", "Unavailable (file missing)" })
        EXPECT_LE (cellFont.getStringWidthFloat (status), (float) statusRoom) << status;

    // The tooltip the table asks its model for, of the cell under the mouse.
    const auto tooltipOf = [&] (const juce::String& name, int column)
    {
        const auto& shown = table.getRows().getShown();

        for (int i = 0; i < (int) shown.size(); ++i)
            if (shown[(size_t) i]->name == name)
                return table.getCellTooltip (i, column);

        return juce::String ("no row " + name);
    };

    EXPECT_EQ (tooltipOf ("Crashy", PluginLibraryRows::status), "") << "shown whole";
    EXPECT_EQ (tooltipOf ("Crashy", PluginLibraryRows::name), "");

    // A row whose status and file are longer than their columns.
    const auto deep = plugins.getFile().getChildFile ("a folder with a long name/and another one below it/Deep.so");
    // Only the folders are created. The plug-in is known to the table through its record alone.
    ASSERT_TRUE (deep.getParentDirectory().createDirectory());
    const juce::String longStatus = "Incompatible (no binary for this system; has aarch64-linux, x86_64-win)";
    ScanRecords records;
    records.load (dataFile (DataFileNames::scanRecords));
    ScanRecord incompatible;
    // Cuts the reason out of the full status: everything after the first bracket, without the
    // closing one, which gives "no binary for this system; has aarch64-linux, x86_64-win". The
    // table has to put "Incompatible (" and ")" around it again for the tooltip to equal the full
    // text.
    incompatible.incompatibleReason = longStatus.fromFirstOccurrenceOf ("(", false, false).dropLastCharacters (1);
    incompatible.incompatibleStamp = { 1, 1 };
    ASSERT_TRUE (records.update (deep.getFullPathName(), incompatible));
    // The record was written after the window had read the folder, so the table is made to read it
    // again before the new row is looked up.
    table.reload();

    EXPECT_EQ (tooltipOf ("Deep", PluginLibraryRows::status), longStatus);
    EXPECT_EQ (tooltipOf ("Deep", PluginLibraryRows::file), deep.getFullPathName());
}
