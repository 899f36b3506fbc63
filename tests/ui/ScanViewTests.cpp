// The main component driving real scans: a real PluginScanner, real scan children and
// fixture plug-ins, with the data folder in a temporary folder.

#include "MainComponentProbe.h"
#include "../support/Processes.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

#include "state/CrashMarker.h"
#include "state/DataFolder.h"

using qvtest::MainComponentProbe;

namespace
{
    // Checks the shape of the stamp, not the range of its numbers: "[9:05:07] " and "[0:05:07] "
    // pass, "[09:05:07] " does not because of its leading zero, and an hour of 25 would pass.
    bool hasTimeStamp (const juce::String& line)
    {
        // "[H:MM:SS] " or "[HH:MM:SS] "
        const auto stamp = line.upToFirstOccurrenceOf ("] ", false, false);
        const auto parts = juce::StringArray::fromTokens (stamp.substring (1), ":", {});

        // The test for "] " is needed because a line without it comes back whole from the cut
        // above. The three parts are counted first, so the later indexes exist.
        return line.startsWithChar ('[') && line.contains ("] ") && parts.size() == 3 &&
               parts[0].containsOnly ("0123456789") && parts[0].length() >= 1 && parts[0].length() <= 2 &&
               ! (parts[0].length() == 2 && parts[0].startsWithChar ('0')) && parts[1].containsOnly ("0123456789") &&
               parts[1].length() == 2 && parts[2].containsOnly ("0123456789") && parts[2].length() == 2;
    }
} // namespace

// Fixture with one component per test, scanning a folder that starts out empty. The scans run in
// the background, so the helpers pump the message loop until a condition holds or the time is up,
// and return false in the second case.
class ScanView : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder plugins;
    std::unique_ptr<MainComponent> component;
    std::unique_ptr<MainComponentProbe> probe;

    void SetUp() override
    {
        component = std::make_unique<MainComponent>();
        // Set before any scan starts, because the scan children are run from this program and not
        // from the test's own.
        component->scannerExecutable = qvtest::getScannerExecutable();
        probe = std::make_unique<MainComponentProbe> (*component);

        // Only the test's own folder: the machine's plug-in folders are not the test's business.
        probe->keepOnlyFolders ({});
        component->addSearchPath (plugins.getFile());
        // Stops the test here if another folder is left in the list, since its plug-ins would
        // change the counts the tests expect.
        ASSERT_EQ (component->getSearchPaths(), juce::StringArray (plugins.getFile().getFullPathName()));
    }

    void TearDown() override
    {
        // The probe refers to the component, so it goes first. A test may already have reset both,
        // in which case these two lines do nothing.
        probe.reset();
        component.reset();
    }

    // Returns the path of the copy, not of the fixture, as that is the path the log lines and the
    // crash marker show.
    juce::String addFixture (const char* fixturePath)
    {
        return qvtest::copyFixture (fixturePath, plugins.getFile()).getFullPathName();
    }

    // Compares the beginning only, as the rest of the text holds names or counts. A status that
    // already begins this way ends the wait at once, so it cannot be used for a second scan.
    bool waitForStatus (const juce::String& start, int timeoutMs = 60000)
    {
        return qvtest::pumpUntil ([&] { return probe->status().startsWith (start); }, timeoutMs);
    }

    // What is painted may come later than the status text, so it is waited for. The exact
    // comparison suits the two ends of the bar, 0.0 and 1.0.
    bool waitForPaintedProgress (double expected, int timeoutMs = 5000)
    {
        return qvtest::pumpUntil ([&] { return probe->paintedProgress() == expected; }, timeoutMs);
    }

    juce::File dataFile (const char* name) const { return data.getDataFolder().getChildFile (name); }

    /** Waits until the crash marker names the file, i.e. its child is loading it now. */
    bool waitUntilLoading (const juce::String& path, int timeoutMs = 20000)
    {
        // The marker must hold this one path and nothing else, so this suits tests with a single
        // plug-in in the folder.
        return qvtest::pumpUntil ([&] { return readLoadingMarker (dataFile (DataFileNames::loadingMarker)) == path; },
                                  timeoutMs);
    }

    /** The scan child of a hanging plug-in ends with its time limit; none may stay behind. */
    static bool waitForNoChildLoading (const juce::String& path, int timeoutMs = 20000)
    {
        // Finds the child by the plug-in's path in its command line. It needs no component, so it
        // still works after the component is destroyed.
        return qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, timeoutMs);
    }
};

TEST_F (ScanView, ScanRunsToTheCompletionTextWithAFullBarAndAStampedLog)
{
    const auto trivial = addFixture (QV_FIXTURE_TRIVIAL_VST);
    const auto exits = addFixture (QV_FIXTURE_EXIT_VST);
    const auto trivial3 = addFixture (QV_FIXTURE_TRIVIAL_VST3);
    const auto threeClass = addFixture (QV_FIXTURE_THREE_CLASS_VST3);

    // The VST3 files come after the VST ones, and one of them loads until the test has seen the
    // scan under way, however many files go at once and however fast they load.
    qvtest::TemporaryFolder gate;
    const qvtest::ScopedEnvironmentVariable gated ("QV_FIXTURE_GATE", gate.getFile().getFullPathName());
    const auto slow = addFixture (QV_FIXTURE_SLOW_VST3);

    probe->press (probe->scanButton());
    EXPECT_EQ (probe->buttonStates(), MainComponentProbe::scanningButtons());

    // The status line names the file that loads, and the bar waits for it.
    ASSERT_TRUE (waitForStatus ("Loading Slow.vst3")) << probe->status();
    EXPECT_TRUE (probe->count().startsWith ("New in this scan: ")) << probe->count();
    EXPECT_LT (probe->paintedProgress(), 1.0);
    ASSERT_TRUE (gate.getFile().getChildFile ("Slow.vst3").create());

    ASSERT_TRUE (waitForStatus ("Complete!")) << probe->status();
    EXPECT_EQ (probe->status(), "Complete! Found 6 new plugins, 1 failures");
    EXPECT_EQ (probe->count(), "New in this scan: 6");
    EXPECT_EQ (probe->buttonStates(), MainComponentProbe::idleButtons());
    EXPECT_TRUE (waitForPaintedProgress (1.0));

    // The completion is the engine's last report; its summary lines were posted before it.
    const auto lines = probe->logLines();
    const auto messages = probe->logMessages();

    for (auto& line : lines)
        EXPECT_TRUE (hasTimeStamp (line)) << line;

    ASSERT_FALSE (messages.isEmpty());
    EXPECT_EQ (messages[0], "=== Starting plugin scan ===");
    EXPECT_EQ (messages[messages.size() - 1], "Output: " + dataFile (DataFileNames::pluginCache).getFullPathName());

    for (auto expected :
         { "Scanned: " + trivial, "Scanned: " + trivial3, "Scanned: " + threeClass, "Scanned: " + slow, "FAILED: " + exits,
           juce::String ("=== Scan complete ==="), juce::String ("New plugins found: 6"), juce::String ("Failed: 1") })
        EXPECT_TRUE (messages.contains (expected)) << expected << "\n" << messages.joinIntoString ("\n");

    EXPECT_TRUE (dataFile (DataFileNames::pluginCache).existsAsFile());
}

// The window scans as many files at once as the command line does by default, and its log
// gives each file its line once.
TEST_F (ScanView, ScansAsManyFilesAtOnceAsTheCommandLine)
{
    // Each load takes 1.5 seconds, long enough for the loads to overlap and for the polling to see
    // them together. It is set before the scan so that the children inherit it.
    const qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (1500));
    juce::StringArray files;

    for (auto* name : { "A.so", "B.so", "C.so" })
        files.add (qvtest::copyFixture (QV_FIXTURE_SLOW_VST, plugins.getFile(), name).getFullPathName());

    probe->click (probe->scanButton());

    // The crash marker names every file in flight.
    const auto atOnce = juce::jmin (files.size(), PluginScanner::getDefaultParallelFiles());
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return readLoadingMarkerLines (dataFile (DataFileNames::loadingMarker)).size() >= atOnce; },
                                    20000))
        << "never " << atOnce << " files at once";

    ASSERT_TRUE (waitForStatus ("Complete!")) << probe->status();
    EXPECT_EQ (probe->status(), "Complete! Found 3 new plugins, 0 failures");

    // The files were added in the order A, B, C, so once this list is sorted the two compare item
    // by item. A file logged twice or not at all makes them differ.
    juce::StringArray scanned;

    for (auto& message : probe->logMessages())
        if (message.startsWith ("Scanned: "))
            scanned.add (message.fromFirstOccurrenceOf ("Scanned: ", false, false));

    // Each file once, though they ended in any order.
    scanned.sort (false);
    EXPECT_EQ (scanned, files);
}

TEST_F (ScanView, NextScanEmptiesTheLogAndTellsOfItselfAtOnce)
{
    addFixture (QV_FIXTURE_TRIVIAL_VST);
    addFixture (QV_FIXTURE_EXIT_VST);

    probe->click (probe->scanButton());
    ASSERT_TRUE (waitForStatus ("Complete!"));
    ASSERT_EQ (probe->status(), "Complete! Found 1 new plugins, 1 failures");
    ASSERT_TRUE (waitForPaintedProgress (1.0));

    // The next scan has one new file to load, slowly enough for the emptied bar to be seen.
    addFixture (QV_FIXTURE_SLOW_VST);
    const qvtest::ScopedEnvironmentVariable slowLoad ("QV_FIXTURE_SLOW_MS", "1500");
    probe->press (probe->scanButton());

    // Not the last scan's summary: this scan's own state, from its first moment.
    EXPECT_TRUE (probe->log().isEmpty());
    EXPECT_EQ (probe->status(), "Scanning...");
    EXPECT_EQ (probe->count(), "New in this scan: 0");
    EXPECT_EQ (probe->buttonStates(), MainComponentProbe::scanningButtons());
    EXPECT_TRUE (waitForPaintedProgress (0.0));
    EXPECT_TRUE (waitForStatus ("Loading Slow.so")) << probe->status();

    // Only the new file is loaded: the plug-in is known and unchanged, the other file excluded.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return probe->buttonStates() == MainComponentProbe::idleButtons(); }, 60000));
    EXPECT_EQ (probe->status(), "Complete! Found 1 new plugins, 0 failures");
    EXPECT_EQ (probe->count(), "New in this scan: 1");

    // Only the second scan's lines.
    const auto messages = probe->logMessages();
    const auto count = [&] (const juce::String& m) { return std::count (messages.begin(), messages.end(), m); };
    EXPECT_EQ (count ("=== Starting plugin scan ==="), 1) << messages.joinIntoString ("\n");
    EXPECT_EQ (count ("=== Scan complete ==="), 1) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages.contains ("Already known plugins: 1"));
    EXPECT_FALSE (messages.contains ("Already known plugins: 0"));
}

// Skip gives up on the file that has been loading longest, as a time-out with no second attempt
// would: the file fails this scan, keeps what the cache holds of it, is not excluded, and the
// next scan loads it again. The button is there only while a file loads in a child.
TEST_F (ScanView, SkipGivesUpOnTheLongestLoadForThisScanOnly)
{
    const auto slow = addFixture (QV_FIXTURE_SLOW_VST);
    std::optional<qvtest::ScopedEnvironmentVariable> loadTime;
    loadTime.emplace ("QV_FIXTURE_SLOW_MS", juce::String (0));

    probe->click (probe->scanButton());
    ASSERT_TRUE (waitForStatus ("Complete!")) << probe->status();
    ASSERT_EQ (probe->status(), "Complete! Found 1 new plugins, 0 failures");
    EXPECT_FALSE (probe->skipButton().isEnabled());

    // Now it loads for longer than both limits together: only Skip ends it in time.
    loadTime.emplace ("QV_FIXTURE_SLOW_MS", juce::String (600000));
    component->scanFilesAgain ({ slow });
    ASSERT_TRUE (waitUntilLoading (slow));
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return probe->skipButton().isEnabled(); }, 5000));
    EXPECT_TRUE (probe->status().startsWith ("Loading Slow.so")) << probe->status();

    probe->click (probe->skipButton());
    EXPECT_TRUE (waitForNoChildLoading (slow, 5000));
    ASSERT_TRUE (waitForStatus ("Complete!", 5000)) << probe->status();
    EXPECT_EQ (probe->status(), "Complete! Found 0 new plugins, 1 failures");
    EXPECT_FALSE (probe->skipButton().isEnabled());

    const auto messages = probe->logMessages();
    EXPECT_TRUE (messages.contains ("Skipped by the user: " + slow)) << messages.joinIntoString ("\n");
    EXPECT_FALSE (messages.joinIntoString ("\n").contains ("Trying again with a longer limit"));

    EXPECT_TRUE (dataFile (DataFileNames::pluginCache).loadFileAsString().contains (slow)) << "the cached plug-in went";
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).loadFileAsString().contains (slow));
    EXPECT_TRUE (dataFile (DataFileNames::scanRecords).loadFileAsString().contains ("\"outcome\":\"skipped by the user\""));

    // The next scan, of the folder and not of the file, loads it again.
    loadTime.emplace ("QV_FIXTURE_SLOW_MS", juce::String (0));
    probe->click (probe->scanButton());
    ASSERT_TRUE (waitForStatus ("Complete!")) << probe->status();
    EXPECT_TRUE (probe->logMessages().contains ("Scanned: " + slow)) << probe->logMessages().joinIntoString ("\n");
}

TEST_F (ScanView, StatusSaysWhenTheResultsCouldNotBeSaved)
{
    addFixture (QV_FIXTURE_TRIVIAL_VST);
    // Creating a file below the cache's path turns that path into a folder, and a folder that is
    // not empty cannot be replaced by the cache file.
    ASSERT_TRUE (dataFile (DataFileNames::pluginCache).getChildFile ("keep").create());

    probe->click (probe->scanButton());
    // Waits for the idle buttons, because this scan does not end with a "Complete!" text.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return probe->buttonStates() == MainComponentProbe::idleButtons(); }, 60000));
    EXPECT_EQ (probe->status(), "The scan could not be saved! Found 1 new plugins, 0 failures");
}

TEST_F (ScanView, StatusKeepsTheNoticeOfADamagedCacheInViewAfterTheScan)
{
    const auto trivial = addFixture (QV_FIXTURE_TRIVIAL_VST);
    const auto cache = dataFile (DataFileNames::pluginCache);
    cache.getParentDirectory().createDirectory();
    // The XML breaks off inside an attribute, so it cannot be parsed. The folder is made first
    // because no scan has run yet.
    ASSERT_TRUE (
        cache.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KNOWNPLUGINS>\r\n  <PLUGIN name=\"Cut"));

    probe->click (probe->scanButton());
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return probe->buttonStates() == MainComponentProbe::idleButtons(); }, 60000));

    const auto copies =
        cache.getParentDirectory().findChildFiles (juce::File::findFiles, false, "scannedplugins.xml.damaged-*");
    // The end of the copy's name is not known beforehand, so it is found by pattern. The count
    // must be checked before copies[0] is used below.
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (probe->status(), "Complete! Found 1 new plugins, 0 failures. Damaged plugin cache moved aside: "
                                "scannedplugins.xml -> " +
                                    copies[0].getFileName());

    const auto messages = probe->logMessages();
    // The log gives full paths where the status has file names only.
    EXPECT_TRUE (messages.contains ("Damaged plugin cache moved aside: " + cache.getFullPathName() + " -> " +
                                    copies[0].getFullPathName()))
        << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages.contains ("Scanned: " + trivial)) << messages.joinIntoString ("\n");
}

TEST_F (ScanView, StopGoesIdleAtOnceAndTheStopReportFollows)
{
    const auto hang = addFixture (QV_FIXTURE_HANG_VST);

    probe->click (probe->scanButton());
    ASSERT_TRUE (waitUntilLoading (hang));
    ASSERT_EQ (probe->buttonStates(), MainComponentProbe::scanningButtons());
    const auto progressBeforeStop = probe->paintedProgress();

    probe->press (probe->stopButton());

    EXPECT_EQ (probe->status(), "Stopped");
    EXPECT_EQ (probe->buttonStates(), MainComponentProbe::idleButtons());

    // A stopped scan is no complete one: it says so, and the bar stays where the stop found it.
    ASSERT_TRUE (waitForStatus ("Stopped. ", 5000)) << probe->status();
    EXPECT_EQ (probe->status(), "Stopped. Found 0 new plugins.");
    EXPECT_EQ (probe->buttonStates(), MainComponentProbe::idleButtons());
    EXPECT_LT (progressBeforeStop, 1.0);
    EXPECT_TRUE (waitForPaintedProgress (progressBeforeStop));

    const auto messages = probe->logMessages();
    const auto stopRequested = messages.indexOf ("Stop requested...");
    EXPECT_GE (stopRequested, 0) << messages.joinIntoString ("\n");
    EXPECT_GT (messages.indexOf ("Scan stopped by user. Found 0 new plugins."), stopRequested)
        << messages.joinIntoString ("\n");

    // The worker is left to its time limit; its child must not outlive it.
    component.reset();
    EXPECT_TRUE (waitForNoChildLoading (hang));
}

TEST_F (ScanView, DestroyedDuringAScanItStopsItAndLeavesNoChild)
{
    const auto hang = addFixture (QV_FIXTURE_HANG_VST3);

    probe->click (probe->scanButton());
    ASSERT_TRUE (waitUntilLoading (hang));

    // The scan is still running at this point. The probe goes before the component it refers to,
    // and nothing presses Stop: destroying the component has to end the scan.
    probe.reset();
    component.reset();

    // The posted stop report and any other late delivery find no component and do nothing.
    MainComponentProbe::runPostedMessages();
    // The marker named the hanging file a moment ago, so its absence shows that the interrupted
    // load was cleared up and not left on record.
    EXPECT_FALSE (dataFile (DataFileNames::loadingMarker).existsAsFile());
    EXPECT_TRUE (waitForNoChildLoading (hang));
}

// An exclude list that cannot be read would let the scan load what it excludes: the window
// does not start one, and its status line says why.
TEST_F (ScanView, AnExcludeListThatCannotBeReadStopsTheScanAndTheStatusLineSaysWhy)
{
    addFixture (QV_FIXTURE_TRIVIAL_VST);
    const auto list = dataFile (DataFileNames::excludeList);
    ASSERT_TRUE (list.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (list.getFullPathName().toRawUTF8(), 0600), 0);

    probe->press (probe->scanButton());
    ASSERT_TRUE (waitForStatus ("ERROR: ")) << probe->status();
    EXPECT_EQ (probe->status(), "ERROR: The exclude list " + list.getFullPathName()
                                    + " is not a regular file: no plug-in is scanned until it can be read");
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return probe->buttonStates() == MainComponentProbe::idleButtons(); }, 5000));
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).exists());
}
