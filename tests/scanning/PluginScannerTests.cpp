#include "EngineHarness.h"
#include "../support/PackagedPlugins.h"
#include "../support/Processes.h"

#include "scanning/PluginFormats.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/ScanRecords.h"
#include "state/ScanFileTracker.h"
#include "state/ScanProgressFile.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** The order in which a format's search returns the files of a folder. */
    juce::StringArray searchOrder (int formatIndex, const juce::File& folder)
    {
        // Index 0 is VST and index 1 is VST3, which follows from the order in which
        // addScannerFormats adds them; another order there would swap what the tests ask for.
        juce::AudioPluginFormatManager formats;
        addScannerFormats (formats);
        // The first flag walks subfolders too, the second leaves out plug-ins that need
        // asynchronous instantiation. The result stays unsorted on purpose of the comparison: a
        // sorted list would no longer tell in which order the engine meets the files.
        return formats.getFormat (formatIndex)->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false);
    }

    // The engine takes the files of a search from the last to the first, so a search result of a,
    // b, c has to be expected in the log as c, b, a.
    juce::StringArray reversed (juce::StringArray a)
    {
        juce::StringArray r;

        // The index is lowered before it is tested: with three entries it runs 2, 1, 0, and with
        // none the first test sees -1 and the result stays empty.
        for (int i = a.size(); --i >= 0;)
            r.add (a[i]);

        return r;
    }

}

// GoogleTest builds a new object of this class for each test, so no test sees the engine or the
// plug-in folder of another. Members are destroyed in reverse order: the plug-in folder goes
// first, while the harness and its engine still exist.
class ScanEngine : public ::testing::Test
{
protected:
    EngineHarness harness;
    qvtest::TemporaryFolder plugins;

    // Only forms a path below the temporary folder and creates nothing; the folder comes into
    // being when a fixture is copied into it or a link is made there.
    juce::File folder (const juce::String& name) const { return plugins.getFile().getChildFile (name); }

    juce::String lastLine()
    {
        // Both the size and the entry come from one copy of the log. With an empty log the index
        // is -1, for which a StringArray gives an empty string rather than failing.
        const auto lines = harness.getLines();
        return lines[lines.size() - 1];
    }
};

/** The engine scanning the given number of files at once. */
class ScanEngineWithJobs : public ScanEngine, public ::testing::WithParamInterface<int>
{
};

// Each TEST_P of this class runs twice, once with files strictly one after another and once with
// up to three children at the same time. The TEST_F tests of the base class are not repeated.
INSTANTIATE_TEST_SUITE_P (FilesAtOnce, ScanEngineWithJobs, ::testing::Values (1, 3));

TEST_F (ScanEngine, WholeScanLogsEveryStepInOrder)
{
    const auto root = folder ("mixed");
    const auto good = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root).getFullPathName();
    const auto crash = qvtest::copyFixture (QV_FIXTURE_SEGFAULT_VST, root).getFullPathName();
    const auto empty = qvtest::copyFixture (QV_FIXTURE_NO_ENTRY_VST, root).getFullPathName();
    const auto three = qvtest::copyFixture (QV_FIXTURE_THREE_CLASS_VST3, root).getFullPathName();
    const auto abort = qvtest::copyFixture (QV_FIXTURE_ABORT_VST3, root).getFullPathName();
    const auto text = qvtest::copyFixture (QV_FIXTURE_TEXT_VST3, root).getFullPathName();

    const auto outcomeLines = [&] (const juce::String& path, const juce::String& format) -> juce::StringArray
    {
        if (path == good || path == three)  return { "Scanned: " + path };
        if (path == crash)                  return { "Scanner process crashed (exit -11): " + path, "Failed (crashed, signal 11): " + path };
        if (path == abort)                  return { "Scanner process crashed (exit -6): " + path, "Failed (crashed, signal 6): " + path };
        if (path == empty)                  return { "No VST entry point: " + path, "Added to exclude list: " + path };
        return { "Skipped (not a valid " + format + " plugin): " + path };
    };

    juce::StringArray expected { "=== Starting plugin scan ===", "Search paths:", "  " + root.getFullPathName(),
                                 "Already known plugins: 0" };

    // Every failure of a format is reported at its end, in the order the files failed; only a
    // file that ran without describing a plug-in goes on the exclude list. A library without an
    // entry point is no failure: it is never loaded, and excluded at once.
    for (int formatIndex : { 0, 1 })
    {
        const juce::String format = formatIndex == 0 ? "VST" : "VST3";
        const auto order = reversed (searchOrder (formatIndex, root));
        expected.add ("Scanning for " + format + " plugins...");

        for (auto& path : order)
            expected.addArray (outcomeLines (path, format));

        for (auto& path : order)
        {
            if (path == crash || path == abort)
                expected.add ("FAILED: " + path);
            else if (path == text)
                expected.addArray ({ "FAILED: " + path, "Added to exclude list: " + path });
        }
    }

    expected.addArray ({ "=== Scan complete ===", "New plugins found: 4", "Total plugins in cache: 4", "Failed: 3",
                         "Output: " + harness.dataFile ("scannedplugins.xml").getFullPathName() });

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_EQ (harness.getLines(), expected);
    ASSERT_EQ (harness.completions.size(), 1);
    EXPECT_EQ (harness.completions[0], std::make_pair (4, 3));
    EXPECT_FALSE (harness.engine->hasSaveFailed());
    EXPECT_EQ (harness.progress.size(), 6);
    EXPECT_FLOAT_EQ (harness.progress.getLast().fraction, 1.0f);

    // What the scan leaves behind: cache, tracker and exclude list, and no crash marker.
    EXPECT_TRUE (harness.dataFile ("scannedplugins.xml").existsAsFile());
    EXPECT_TRUE (harness.dataFile ("scan-file-tracker.json").existsAsFile());
    EXPECT_FALSE (harness.dataFile ("PluginScanner-Loading.txt").exists());
    EXPECT_EQ (harness.dataFile ("Plugin-Exclude-List.txt").loadFileAsString(), empty + "\n" + text + "\n");

    auto xml = juce::parseXML (harness.dataFile ("scannedplugins.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 4);
    EXPECT_EQ (xml->getChildByName ("BLACKLISTED"), nullptr);
}

// Three scans over one data folder: a first one that fills the cache, one in which nothing has
// changed, and one after a single file got a new time.
TEST_F (ScanEngine, SecondScanSkipsWhatIsUnchangedAndRescansWhatWasTouched)
{
    const auto root = folder ("good");
    const auto vst = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root);
    qvtest::copyFixture (QV_FIXTURE_THREE_CLASS_VST3, root);
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, root);
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    // One plug-in from the trivial VST, three from the three-class bundle and one from the trivial
    // bundle.
    EXPECT_EQ (harness.completions[0], std::make_pair (5, 0));

    // Any child started now would fail to start and say so.
    harness.reset();
    harness.engine->scannerExecutable = juce::File ("/nowhere/scanner");
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

    const auto lines = harness.getLines();
    EXPECT_TRUE (lines.contains ("Loaded plugin cache: 5 plugins"));
    // These lines count files, not plug-ins: the two VST3 bundles are reported as 2 although they
    // hold four plug-ins together.
    EXPECT_TRUE (lines.contains ("Skipped 1 unchanged VST plugins"));
    EXPECT_TRUE (lines.contains ("Skipped 2 unchanged VST3 plugins"));
    EXPECT_TRUE (lines.contains ("New plugins found: 0"));
    EXPECT_TRUE (harness.linesStartingWith ("Failed to start").isEmpty()) << lines.joinIntoString ("\n");
    EXPECT_TRUE (harness.linesStartingWith ("Scanned: ").isEmpty());

    // Touch one file: exactly that one is loaded again. It holds the same plug-in as before, so
    // the list does not grow, and the file is reported as scanned.
    vst.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    // The reset also drops the executable that does not exist; without it the touched file could
    // not be loaded.
    harness.reset();
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_TRUE (harness.getLines().contains ("Skipped 2 unchanged VST3 plugins"));
    // The only VST file has changed, so no line for unchanged VST files may be written at all, not
    // even one with a zero.
    EXPECT_TRUE (harness.linesStartingWith ("Skipped 1 unchanged VST plugins").isEmpty());
    EXPECT_EQ (harness.linesStartingWith ("Scanned: "), juce::StringArray ("Scanned: " + vst.getFullPathName()));
    EXPECT_TRUE (harness.linesStartingWith ("Skipped (not a valid").isEmpty());
    EXPECT_EQ (harness.completions[0], std::make_pair (0, 0));
}

// The first scan counts the text file as a failure and puts it on the exclude list. The second
// reads that list before it walks, so the file is left out and the failure count falls from 1 to
// 0.
TEST_F (ScanEngine, FileWithoutPluginsIsExcludedNextTime)
{
    const auto root = folder ("empty");
    const auto text = qvtest::copyFixture (QV_FIXTURE_TEXT_VST3, root);
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_EQ (harness.completions[0], std::make_pair (0, 1));

    harness.reset();
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    const auto lines = harness.getLines();
    EXPECT_TRUE (lines.contains ("Loaded 1 excluded plugins"));
    EXPECT_TRUE (lines.contains ("Excluded 1 plugins from VST3 scan"));
    EXPECT_TRUE (lines.contains ("Failed: 0"));
}

// Leaves a crash marker behind the way a real session would, by killing a scanning process in the
// middle of a load, and then scans the same folder with the harness's engine.
TEST_F (ScanEngine, CrashMarkerOfAKilledRunHasItsFileScannedFirstAndAloneButNotExcluded)
{
    const auto root = folder ("hang");
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST, root).getFullPathName();

    {
        // The scan has to run in a process of its own, because SIGKILL gives its target no chance
        // to clean up and would end the test as well.
        qvtest::BackgroundProcess run ({ QV_SCAN_FOLDERS, qvtest::getScannerExecutable().getFullPathName(), root.getFullPathName() });
        // Waiting until a process has the hanging file on its command line makes sure that the
        // kill comes during the load; a kill before that could leave no marker.
        ASSERT_TRUE (qvtest::pumpUntil ([&] { return ! qvtest::findProcessesWithCommandLine ("--file " + hang).isEmpty(); }, 10000));
        run.kill (SIGKILL);
    }

    ASSERT_TRUE (harness.dataFile ("PluginScanner-Loading.txt").existsAsFile());

    // A kill, a log-out or the out-of-memory killer looks the same as a crash: once is no proof.
    harness.engine->firstTimeoutMs = 1000;
    // Short limits keep the test quick, since this file hangs every time. The first limit of 1000
    // ms is what the log later shows as 1s.
    harness.engine->retryTimeoutMs = 0;
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    const auto lines = harness.getLines();
    const auto start = lines.indexOf ("=== Starting plugin scan ===");
    // indexOf gives -1 for a missing line, and 0 would mean that nothing was logged before the
    // start. Either would make the access to the line before it meaningless.
    ASSERT_GE (start, 1);
    EXPECT_EQ (lines[start - 1], "Detected crashed plugin from previous session: " + hang);
    EXPECT_TRUE (lines.contains ("TIMEOUT (1s): " + hang)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (harness.linesStartingWith ("Added to exclude list").isEmpty());
    EXPECT_FALSE (harness.dataFile ("PluginScanner-Loading.txt").exists());
}

// A run that died with several files in flight has them scanned first, one at a time, in the
// order its marker named them and each once; the other files follow in their usual order.
TEST_P (ScanEngineWithJobs, FilesAMarkerNamedTogetherAreScannedFirstInItsOrder)
{
    const auto root = folder ("marked");
    juce::StringArray files;

    for (int i = 1; i <= 5; ++i)
        files.add (qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Trivial" + juce::String (i) + ".so").getFullPathName());

    const auto marker = harness.dataFile ("PluginScanner-Loading.txt");
    marker.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeLoadingMarker (marker, { files[3], files[1], "/gone/Elsewhere.so", files[3] }));

    harness.engine->maxParallelFiles = GetParam();
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

    juce::StringArray alone;

    for (auto& path : { files[3], files[1], juce::String ("/gone/Elsewhere.so") })
        alone.add ("Scanning alone first (loading when the previous session ended): " + path);

    EXPECT_EQ (harness.linesStartingWith ("Scanning alone first"), alone);

    juce::StringArray scanned { "Scanned: " + files[3], "Scanned: " + files[1] };

    for (auto& path : reversed (searchOrder (0, root)))
        if (path != files[3] && path != files[1])
            scanned.add ("Scanned: " + path);

    EXPECT_EQ (harness.linesStartingWith ("Scanned: "), scanned);
}

// However many there are, a scan's start forgets how files that are gone failed or were found
// incompatible, and keeps what it knows of the files that are there.
TEST_F (ScanEngine, AScanForgetsTheFailuresOfFilesThatAreGoneAndKeepsTheRest)
{
    const auto empty = folder ("empty");
    empty.createDirectory();
    const auto there = qvtest::copyFixture (QV_FIXTURE_JUNK_VST, folder ("elsewhere"), "Failed.so").getFullPathName();
    const auto old = qvtest::copyFixture (QV_FIXTURE_JUNK_VST, folder ("elsewhere"), "Old.so").getFullPathName();
    const auto records = harness.dataFile ("scan-file-records.jsonl");

    ScanRecord failed;
    failed.failed = true;
    failed.lastAttempt = { 1000, 5, "crashed, signal 11", {}, { "last words" } };

    ScanRecord incompatible;
    incompatible.incompatibleReason = "32-bit x86";
    incompatible.incompatibleStamp = { 1, 2 };

    // One gone file leaves a line on the end of the file; forty leave a file written anew.
    for (int numGone : { 1, 40 })
    {
        SCOPED_TRACE (numGone);
        harness.reset();

        juce::MemoryOutputStream lines;
        lines << ScanRecords::toLine (there, failed) << "\n";

        for (int i = 0; i < numGone; ++i)
            lines << ScanRecords::toLine ("/gone/Plugin" + juce::String (i) + ".so", i % 2 == 0 ? failed : incompatible)
                  << "\n";

        lines << ScanRecords::toLine (old, incompatible) << "\n";
        records.getParentDirectory().createDirectory();
        ASSERT_TRUE (records.replaceWithData (lines.getData(), lines.getDataSize()));

        ASSERT_TRUE (harness.scan ({ empty.getFullPathName() }));

        ScanRecords after;
        ASSERT_EQ (after.load (records), ScanRecords::LoadResult::loaded);
        EXPECT_TRUE (after.getRecords() == (ScanRecords::Records { { there, failed }, { old, incompatible } }))
            << records.loadFileAsString();
    }
}

// Fills every slot of the engine with a file that never returns, stops the scan, and then checks
// three things in turn: the quick end, the end of the children, and that the same engine can scan
// again.
TEST_P (ScanEngineWithJobs, StopDuringHangsEndsOnTheNextTickEndsTheChildrenAndSavesNothing)
{
    const auto root = folder ("stop");
    juce::StringArray hanging;

    // One hanging file for each slot, under names of their own, so that all slots are busy and no
    // file is left waiting when the stop comes.
    for (int i = 0; i < GetParam(); ++i)
        hanging.add (qvtest::copyFixture (QV_FIXTURE_HANG_VST, root, "Hang" + juce::String (i) + ".so").getFullPathName());

    // Files with a child running (on Linux a reaper and the load below it, on Windows one).
    const auto running = [&]
    {
        // A file counts once however many processes carry its path, so the result can be compared
        // directly with the number of files.
        int count = 0;

        for (auto& hang : hanging)
            count += qvtest::findProcessesWithCommandLine ("--file " + hang).isEmpty() ? 0 : 1;

        return count;
    };

    harness.engine->maxParallelFiles = GetParam();
    harness.engine->startScan ({ root.getFullPathName() });

    // The stop must not come before all children run, or the test would only show that a scan can
    // be stopped before it has started loading.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return running() == hanging.size(); }, 10000));
    harness.engine->stopScan();
    EXPECT_EQ (lastLine(), "Stop requested...");

    // One second is far below what a hanging file is otherwise given, so completion within it
    // cannot come from a time-out.
    ASSERT_TRUE (harness.waitForCompletion (1000));
    EXPECT_EQ (lastLine(), "Scan stopped by user. Found 0 new plugins.");
    EXPECT_EQ (harness.completions[0], std::make_pair (0, 0));
    // Neither file existed before this scan, so their absence shows that a stopped scan does not
    // write even an empty cache or tracker.
    EXPECT_FALSE (harness.dataFile ("scannedplugins.xml").exists());
    EXPECT_FALSE (harness.dataFile ("scan-file-tracker.json").exists());

    // The children are ended rather than left to their time limit, and then the same engine
    // scans again; the stopped files' ends leave no line.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return running() == 0; }, 3000));
    // A start may not take effect while the stopped children are still ending, so it is tried
    // again until the engine reports that it is scanning.
    EXPECT_TRUE (qvtest::pumpUntil ([&]
    {
        harness.engine->startScan ({ root.getFullPathName() });
        return harness.engine->isScanning();
    }, 3000));

    // The line right after the stop message must be the new start: neither the ended children nor
    // a start that had no effect may have logged anything between them.
    EXPECT_EQ (harness.getLines()[harness.getLines().indexOf ("Scan stopped by user. Found 0 new plugins.") + 1],
               "=== Starting plugin scan ===");

    // The harness was not reset, so the second stop adds to the completions of the first and the
    // count to wait for is 2.
    harness.engine->stopScan();
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return harness.completions.size() == 2; }, 1000));
    // Ends the engine here, while the folder with the files it was scanning still exists.
    harness.engine.reset();
}

// A front end's bar counts every file of the scan, of every format, and each second attempt as
// a file of its own: it moves on with each file and is full only when the last one is done.
// While the scan runs, the data folder's progress file tells other processes the same, and it
// goes with the scan.
TEST_F (ScanEngine, ProgressCountsEveryFileOfTheScanAndIsFullOnlyAtTheEnd)
{
    const auto root = folder ("progress");
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root);
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST, root).getFullPathName();
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, root);
    const auto progressFile = harness.dataFile (DataFileNames::scanProgress);

    harness.engine->firstTimeoutMs = 1000;
    harness.engine->retryTimeoutMs = 2000;
    harness.engine->startScan ({ root.getFullPathName() });

    // The hanging file is named while it loads, and the other process sees the scan's files.
    ASSERT_TRUE (qvtest::pumpUntil ([&]
    {
        const auto loading = harness.engine->getFilesLoading();
        return ! loading.empty() && loading.front().path == hang;
    }, 20000));

    const auto published = readScanProgress (progressFile);
    ASSERT_TRUE (published.has_value());
    EXPECT_GE (published->filesOfScan, 3);

    ASSERT_TRUE (harness.waitForCompletion());

    // On a machine so busy that a trivial file outlives the first limit, it is one more file.
    int secondAttempts = 0;

    for (auto& line : harness.getLines())
        secondAttempts += line.startsWith ("Trying again with a longer limit") ? 1 : 0;

    ASSERT_GE (secondAttempts, 1);
    EXPECT_EQ (harness.engine->getNumFilesOfScan(), 3 + secondAttempts);
    EXPECT_EQ (harness.engine->getNumFilesDoneInScan(), harness.engine->getNumFilesOfScan());

    ASSERT_EQ (harness.progress.size(), 3 + secondAttempts);

    for (int i = 0; i < harness.progress.size(); ++i)
    {
        const auto fraction = harness.progress[i].fraction;
        EXPECT_EQ (fraction == 1.0f, i == harness.progress.size() - 1) << "report " << i << ": " << fraction;

        if (i > 0)
        {
            EXPECT_GT (fraction, harness.progress[i - 1].fraction) << "report " << i;
        }
    }

    EXPECT_FALSE (progressFile.exists());
}

TEST_F (ScanEngine, LongInProcessFileIsReportedEveryTenSeconds)
{
    // JUCE opens a VST3 module on the thread that asks, so the message thread stays free to
    // report; a slow VST plug-in would be opened on the message thread itself.
    // Its file name brings it into this process; a bundle's library carries the bundle's name.
    const auto root = folder ("plug-ins");
    // The copy gets a name containing WaveShell, which is what makes the engine load it in this
    // process instead of in a child.
    const auto bundle = qvtest::copyFixture (QV_FIXTURE_SLOW_VST3, root, "SlowWaveShell.vst3");

    // Renaming the bundle does not rename the module inside it, and a VST3 module is looked up by
    // the bundle's name, so Slow.so has to become SlowWaveShell.so.
    for (auto& library : bundle.findChildFiles (juce::File::findFiles, true, "Slow.so"))
        ASSERT_TRUE (library.moveFileTo (library.getSiblingFile ("SlowWaveShell.so")));

    ::setenv ("QV_FIXTURE_SLOW_MS", "25000", 1);

    // The load takes 25 s, which passes the marks at 10 and 20 s and ends before 30 s, hence
    // exactly two progress lines. The limit of 60 s leaves room for that. The delay is set in this
    // process's environment because the load happens here.
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }, 60000));
    ::unsetenv ("QV_FIXTURE_SLOW_MS");

    const juce::StringArray expected { "Still scanning (10s): SlowWaveShell.vst3", "Still scanning (20s): SlowWaveShell.vst3" };
    EXPECT_EQ (harness.linesStartingWith ("Still scanning"), expected);
    EXPECT_TRUE (harness.getLines().contains ("Scanning WaveShell in-process: SlowWaveShell.vst3"));
    EXPECT_EQ (harness.completions[0], std::make_pair (1, 0));
}

// With no folder the heading for the search paths has no entries below it, yet both formats are
// still announced and a complete summary follows; an empty request is a normal scan, not an error.
TEST_F (ScanEngine, NoFoldersGivesAnEmptySummary)
{
    ASSERT_TRUE (harness.scan ({}));
    const juce::StringArray expected { "=== Starting plugin scan ===", "Search paths:", "Already known plugins: 0",
                                       "Scanning for VST plugins...", "Scanning for VST3 plugins...",
                                       "=== Scan complete ===", "New plugins found: 0", "Total plugins in cache: 0",
                                       "Failed: 0", "Output: " + harness.dataFile ("scannedplugins.xml").getFullPathName() };
    EXPECT_EQ (harness.getLines(), expected);
    EXPECT_EQ (harness.completions[0], std::make_pair (0, 0));
}

// One file is reached through its parent, its own folder, the parent given a second time, and a
// link.
TEST_F (ScanEngine, OverlappingAndLinkedFoldersDoNotDuplicatePlugins)
{
    const auto root = folder ("outer");
    const auto inner = root.getChildFile ("inner");
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, inner);
    // The link is created at the path passed as the argument and points to the folder it is called
    // on, so here "link" leads to the inner folder.
    ASSERT_TRUE (inner.createSymbolicLink (folder ("link"), true));

    ASSERT_TRUE (harness.scan ({ root.getFullPathName(), inner.getFullPathName(), root.getFullPathName(),
                                 folder ("link").getFullPathName() }));
    EXPECT_EQ (harness.completions[0].second, 0);
    // The link gives the one file a second path, so the test asks for at least one plug-in instead
    // of an exact number.
    EXPECT_GE (harness.completions[0].first, 1);
    EXPECT_EQ (harness.engine->knownPlugins.getBlacklistedFiles().size(), 0);
}

// Both links lead back to the root, one from the root itself and one from a subfolder. A walk that
// followed them blindly would see root/self/self and root/sub/up/sub without end.
TEST_F (ScanEngine, SymlinkCyclesEndAndEachPluginIsScannedOnce)
{
    const auto root = folder ("cycles");
    const auto sub = root.getChildFile ("sub");
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, sub);
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("self"), true));
    ASSERT_TRUE (root.createSymbolicLink (sub.getChildFile ("up"), true));

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }, 30000));
    // The plug-in must be reported under its direct path and once, not under one of the endless
    // paths through the links.
    EXPECT_EQ (harness.linesStartingWith ("Scanned: "), juce::StringArray ("Scanned: " + plugin.getFullPathName()));
    EXPECT_EQ (harness.completions[0], std::make_pair (1, 0));
}

TEST_F (ScanEngine, EveryDebianPluginIsFound)
{
    // What the packages installed, judged from the files themselves rather than from the walk
    // under test: plug-ins in subfolders (lsp-plugins-vst) and in folders named *.vst
    // (dpf-plugins-vst) count too, and so do libraries there that are no plug-in at all.
    const auto packaged = qvtest::findPackagedPlugins();
    // A fatal assertion inside the helper only leaves the helper, so a failure there has to be
    // checked here before its result is used.
    ASSERT_FALSE (HasFailure());

    // Real packages can hold many plug-ins, so the scan gets ten minutes.
    ASSERT_TRUE (harness.scan ({ "/usr/lib/lxvst", "/usr/lib/vst", "/usr/lib/vst3" }, 600000));
    const auto lines = harness.getLines();

    // Deviations are gathered and printed together with the log, so one run names every file that
    // went wrong instead of only the first.
    juce::StringArray wrong;
    int described = 0;

    for (const auto& plugin : packaged)
    {
        if (plugin.hasEntryPoint)
        {
            ++described;

            // Both lines are looked at, because a file with a scanned line that is also listed as
            // failed does not count as described.
            if (! lines.contains ("Scanned: " + plugin.path) || lines.contains ("FAILED: " + plugin.path))
                wrong.add ("not described: " + plugin.path);
        }
        else if (lines.contains ("Scanned: " + plugin.path)
                 || ! (lines.contains ("Skipped (not a valid " + plugin.format + " plugin): " + plugin.path)
                       || harness.indexOfLineStartingWith ("No " + plugin.format + " entry point: " + plugin.path) >= 0))
        {
            wrong.add ("not reported as without an entry point: " + plugin.path);
        }
    }

    EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString ("\n") << "\n\nthe scan's log:\n" << lines.joinIntoString ("\n");
    // One file can hold several plug-ins, so the number of described files is only a lower bound
    // for the number of new plug-ins.
    EXPECT_GE (harness.completions[0].first, described);
}

//==============================================================================
namespace
{
    /** The files the cache on disk describes, each once. */
    juce::StringArray filesInCache (const juce::File& cacheFile)
    {
        // Reads the file into a new list, so the answer shows what was saved and not what the
        // engine holds in memory. A shell with three plug-ins has three entries with the same file
        // and gives one path.
        juce::KnownPluginList list;
        loadPluginCache (list, cacheFile, {});
        juce::StringArray files;

        for (auto& type : list.getTypes())
            files.addIfNotAlreadyThere (type.fileOrIdentifier);

        return files;
    }

    // Loads the tracker from disk for the same reason. A path that is not in it counts as changed
    // at the next scan.
    bool isTracked (const juce::File& trackerFile, const juce::String& path)
    {
        ScanFileTracker tracker;
        tracker.load (trackerFile);
        return tracker.getEntries().count (path) > 0;
    }
}

// For each kind of failure a good plug-in is scanned, replaced by a build that fails, and scanned
// twice more. The first of these must remove the old plug-in and its stamp, and the second shows
// whether the file is tried again or excluded.
TEST_F (ScanEngine, ChangedFileThatFailsLosesItsPluginsAndIsTriedAgainNextTime)
{
    const struct
    {
        const char* name;
        const char* replacement;   // a new build, copied over the good plug-in
        const char* outcomeLine;   // what the scan of the replaced file logs, before its path
        // Whether the failure puts the file on the exclude list: only the build that ends without
        // describing a plug-in does, while a crash or a time-out does not.
        bool excluded;
    } cases[] = {
        { "crash", QV_FIXTURE_SEGFAULT_VST, "Scanner process crashed (exit -11): ", false },
        { "time-out", QV_FIXTURE_HANG_VST, "TIMEOUT (8s): ", false },
        { "no description", QV_FIXTURE_EXIT_VST, "Skipped (not a valid VST plugin): ", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto root = folder (c.name);
        const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Plugin.so");
        const auto path = plugin.getFullPathName();

        harness.reset();
        ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
        // The cases share one data folder, so this equality also needs the case before to have
        // left no plug-in in the cache.
        ASSERT_EQ (filesInCache (harness.dataFile ("scannedplugins.xml")), juce::StringArray (path));
        ASSERT_TRUE (isTracked (harness.dataFile ("scan-file-tracker.json"), path));

        // A new build of the plug-in, which fails.
        if (c.replacement != nullptr)
            qvtest::copyFixture (c.replacement, root, "Plugin.so");

        // A time 5 s ahead differs from the recorded one even when the scan and the copy fall into
        // the same second.
        plugin.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));

        for (int scan = 0; scan < 2; ++scan)
        {
            SCOPED_TRACE (scan == 0 ? "the scan that finds the new build" : "the next scan");
            harness.reset();
            // Has to be set in each round, after the reset. It keeps the hanging build to its
            // first limit, the 8s in the expected line.
            harness.engine->retryTimeoutMs = 0;

            ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
            const auto lines = harness.getLines();

            // Once on the exclude list the file is not loaded, so there is no outcome line and no
            // failure to count, and the checks below do not apply.
            if (c.excluded && scan == 1)
            {
                EXPECT_TRUE (lines.contains ("Excluded 1 plugins from VST scan")) << lines.joinIntoString ("\n");
                EXPECT_EQ (harness.completions[0], std::make_pair (0, 0));
                continue;
            }

            EXPECT_TRUE (lines.contains (c.outcomeLine + path)) << lines.joinIntoString ("\n");
            EXPECT_TRUE (lines.contains ("FAILED: " + path)) << lines.joinIntoString ("\n");
            EXPECT_TRUE (lines.contains ("Failed: 1"));
            EXPECT_TRUE (lines.contains ("Total plugins in cache: 0"));
            EXPECT_EQ (harness.completions[0], std::make_pair (0, 1));
            EXPECT_EQ (harness.engine->knownPlugins.getNumTypes(), 0);
            EXPECT_TRUE (filesInCache (harness.dataFile ("scannedplugins.xml")).isEmpty());
            // The missing stamp is what makes the next scan load the file again; a stamp kept here
            // would have it skipped as unchanged.
            EXPECT_FALSE (isTracked (harness.dataFile ("scan-file-tracker.json"), path));
            EXPECT_EQ (harness.dataFile ("Plugin-Exclude-List.txt").loadFileAsString().contains (path), c.excluded);
        }

        // Clears the entry a case may have left, so that the next case starts without excluded
        // files.
        harness.dataFile ("Plugin-Exclude-List.txt").deleteFile();
    }
}

// Goes through three situations: one changed file whose child cannot start, the same file once
// children can start again, and two changed files that both cannot start.
TEST_F (ScanEngine, AChildThatCannotBeStartedIsTheScannersFaultNotThePlugins)
{
    const auto root = folder ("cannot start");
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Plugin.so");
    const auto other = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Other.so");
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    ASSERT_EQ (filesInCache (harness.dataFile ("scannedplugins.xml")).size(), 2);

    // One file changed: its child cannot start, which tells nothing about it.
    plugin.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    harness.reset();
    harness.engine->scannerExecutable = juce::File ("/nowhere/scanner");
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

    auto lines = harness.getLines();
    EXPECT_TRUE (lines.contains ("Failed to start scanner process for: " + plugin.getFullPathName())) << lines.joinIntoString ("\n");
    // The file is not counted as failed, and its plug-in from the earlier scan stays in the cache,
    // which still describes two files.
    EXPECT_TRUE (lines.contains ("Failed: 0")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (harness.linesStartingWith ("FAILED: ").isEmpty());
    EXPECT_EQ (filesInCache (harness.dataFile ("scannedplugins.xml")).size(), 2);
    EXPECT_FALSE (harness.dataFile ("Plugin-Exclude-List.txt").exists());

    // The file still counts as changed, so the next scan that can start a child loads it.
    harness.reset();
    // The reset brings back the working executable. Only the changed file is loaded, since the
    // other one kept its stamp.
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_EQ (harness.linesStartingWith ("Scanned: "), juce::StringArray ("Scanned: " + plugin.getFullPathName()));

    // When it happens again, the scan stops: every further file would meet the same.
    other.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    // 10 s ahead is also later than the 5 s used before, so this file counts as changed once more
    // and the scan has two files to start children for.
    plugin.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    harness.reset();
    harness.engine->scannerExecutable = juce::File ("/nowhere/scanner");
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

    lines = harness.getLines();
    EXPECT_TRUE (lines.contains ("ERROR: Scanner processes cannot be started or waited for here; the scan cannot go on."))
        << lines.joinIntoString ("\n");
    // A scan that gave up ends with this line in place of the usual summary, and what the cache
    // held before is kept.
    EXPECT_EQ (lines[lines.size() - 1], "Scan ended early. Found 0 new plugins.");
    EXPECT_EQ (filesInCache (harness.dataFile ("scannedplugins.xml")).size(), 2);
}

// Swaps the module inside a bundle that has already been scanned, once for one with more plug-ins
// and once for one with fewer, so that both added and dropped entries are covered.
TEST_F (ScanEngine, BundleWhoseLibraryWasReplacedInPlaceHoldsWhatTheNewLibraryHolds)
{
    const struct
    {
        const char* bundleFixture;
        const char* libraryFixture;   // whose module replaces the bundle's own
        juce::StringArray namesAfter;
    } cases[] = {
        { QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_THREE_CLASS_VST3, { "Three Class A", "Three Class B", "Three Class C" } },
        { QV_FIXTURE_THREE_CLASS_VST3, QV_FIXTURE_TRIVIAL_VST3, { "Trivial" } },
    };

    // Gives the path of the module, which carries the bundle's name: for Name.vst3 it is
    // Name.vst3/Contents/x86_64-linux/Name.so.
    const auto moduleOf = [] (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.namesAfter[0]);
        // A data folder for each case, made before the reset, lets each case start without a
        // cache; otherwise the second would also find the plug-ins of the first.
        qvtest::TemporaryDataFolder data;
        const auto root = folder (c.namesAfter[0]);
        const auto bundle = qvtest::copyFixture (c.bundleFixture, root);
        harness.reset();
        ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

        // An update that swaps the module inside, which leaves the bundle folder's own time alone.
        const auto bundleTime = bundle.getLastModificationTime();
        // The content comes from the other fixture while the target keeps the name of this bundle,
        // so the module can still be found.
        ASSERT_TRUE (moduleOf (juce::File (c.libraryFixture)).copyFileTo (moduleOf (bundle)));
        // Writing over a file deep inside does not change the bundle folder's time. This is
        // asserted because the test proves nothing if the folder itself already looks changed.
        ASSERT_EQ (bundle.getLastModificationTime(), bundleTime);

        harness.reset();
        ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
        EXPECT_TRUE (harness.getLines().contains ("Scanned: " + bundle.getFullPathName())) << harness.getLines().joinIntoString ("\n");
        // All plug-ins of the new module count as new: 3 when one is replaced by three, and 1 the
        // other way round.
        EXPECT_EQ (harness.completions[0], std::make_pair (c.namesAfter.size(), 0));

        juce::KnownPluginList cache;
        loadPluginCache (cache, data.getDataFolder().getChildFile ("scannedplugins.xml"), {});
        juce::StringArray names;

        for (auto& type : cache.getTypes())
            names.add (type.name);

        // The order in the cache is of no interest here, and the expected names are listed
        // alphabetically.
        names.sort (false);
        EXPECT_EQ (names, c.namesAfter);
    }
}

// Removes three things in different ways: a file from a folder that is scanned again, a whole
// folder that is still asked for, and a file from a folder that the second scan leaves out. Only
// the first may cost entries in the cache.
TEST_F (ScanEngine, PluginsOfDeletedFilesLeaveTheCacheOnlyWhereTheirFolderWasWalked)
{
    const auto walked = folder ("walked");
    const auto unmounted = folder ("unmounted");
    const auto notScanned = folder ("not-scanned");
    const auto kept = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, walked).getFullPathName();
    const auto shell = qvtest::copyFixture (QV_FIXTURE_SHELL_VST, walked);
    const auto onDisk = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, unmounted).getFullPathName();
    const auto elsewhere = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, notScanned, "Other.so");

    ASSERT_TRUE (harness.scan ({ walked.getFullPathName(), unmounted.getFullPathName(), notScanned.getFullPathName() }));
    // The shell holds three plug-ins and the other three files one each, which makes 6.
    ASSERT_EQ (harness.completions[0], std::make_pair (6, 0));

    ASSERT_TRUE (shell.deleteFile());
    // The whole folder goes, as when a drive is not mounted, so the walk cannot tell whether its
    // plug-ins were really deleted.
    ASSERT_TRUE (unmounted.deleteRecursively());
    ASSERT_TRUE (elsewhere.deleteFile());

    harness.reset();
    ASSERT_TRUE (harness.scan ({ walked.getFullPathName(), unmounted.getFullPathName() }));

    // One line for the shell's file, whatever the number of plug-ins it held.
    EXPECT_EQ (harness.linesStartingWith ("Removed from cache"),
               juce::StringArray ("Removed from cache (file no longer exists): " + shell.getFullPathName()));
    // Of the 6 plug-ins the shell's three are gone, which leaves 3, although only one of the three
    // files still exists on disk.
    EXPECT_TRUE (harness.getLines().contains ("Total plugins in cache: 3"));
    EXPECT_EQ (harness.completions[0], std::make_pair (0, 0));

    auto files = filesInCache (harness.dataFile ("scannedplugins.xml"));
    files.sort (false);
    juce::StringArray expected { kept, onDisk, elsewhere.getFullPathName() };
    expected.sort (false);
    EXPECT_EQ (files, expected);
    EXPECT_FALSE (isTracked (harness.dataFile ("scan-file-tracker.json"), shell.getFullPathName()));
}

// The exclude list holds one path on each line, so a path with a break in it could not be read
// back as one entry. Such files are named in the log and otherwise left alone: not loaded, not
// failed, not excluded.
TEST_F (ScanEngine, PathWithALineBreakIsLeftOutOfTheScan)
{
    const auto root = folder ("breaks");
    const auto plain = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Plain.so").getFullPathName();
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Line\nFeed.so");
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Carriage\rReturn.so");

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

    auto leftOut = harness.linesStartingWith ("Left out of the scan");
    leftOut.sort (false);
    // The break is logged as a backslash and a letter, so the message about the file stays on a
    // single line itself.
    const auto prefix = "Left out of the scan (line break in its path): " + root.getFullPathName() + "/";
    EXPECT_EQ (leftOut, juce::StringArray (prefix + "Carriage\\rReturn.so", prefix + "Line\\nFeed.so"));
    EXPECT_EQ (harness.linesStartingWith ("Scanned: "), juce::StringArray ("Scanned: " + plain));
    EXPECT_EQ (harness.completions[0], std::make_pair (1, 0));
    EXPECT_FALSE (harness.dataFile ("Plugin-Exclude-List.txt").exists());
}

// Makes saving fail in three ways. The scan itself must still run to its end and find the plug-in;
// only the log and the engine's flag tell about the save.
TEST_F (ScanEngine, FailedSaveIsLoggedOnceAndReported)
{
    const struct
    {
        const char* name;
        const char* blockedFile;  // a folder takes its place; none: the data folder is read-only
        juce::String errorStart;
    } cases[] = {
        { "cache path taken by a folder", "scannedplugins.xml", "ERROR: Failed to save plugin cache: " },
        { "tracker path taken by a folder", "scan-file-tracker.json", "ERROR: Failed to save scan file tracker: " },
        { "read-only data folder", nullptr, "ERROR: Failed to save plugin cache: " },
    };

    const auto root = folder ("good");
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Permissions do not stop root from writing.
        if (c.blockedFile == nullptr && ::geteuid() == 0)
            continue;

        // A new data folder for each case means that the one plug-in is new each time, which the
        // pair (1, 0) at the end relies on.
        qvtest::TemporaryDataFolder data;
        const auto dataFolder = data.getDataFolder();
        ASSERT_TRUE (dataFolder.createDirectory());

        // Creating a file inside also creates the folder that blocks the path. The file keeps that
        // folder from being empty, so it cannot simply be removed to make room for the save.
        if (c.blockedFile != nullptr)
            ASSERT_TRUE (dataFolder.getChildFile (c.blockedFile).getChildFile ("keep").create());
        else
            ASSERT_TRUE (dataFolder.setReadOnly (true));

        harness.reset();
        ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
        // Write access is given back before any check, so the temporary folder can be deleted
        // whatever the checks find.
        dataFolder.setReadOnly (false);

        // In a read-only folder nothing can be saved, and the expected message names the cache.
        const auto file = dataFolder.getChildFile (c.blockedFile != nullptr ? c.blockedFile : "scannedplugins.xml");
        EXPECT_EQ (harness.linesStartingWith (c.errorStart), juce::StringArray (c.errorStart + file.getFullPathName()));
        EXPECT_TRUE (harness.engine->hasSaveFailed());

        // A stamp never reaches the disk without the plug-ins it stands for.
        EXPECT_FALSE (dataFolder.getChildFile ("scan-file-tracker.json").existsAsFile());
        EXPECT_TRUE (harness.getLines().contains ("=== Scan complete ==="));
        EXPECT_EQ (harness.completions[0], std::make_pair (1, 0));
    }
}

//==============================================================================
namespace
{
    // The size is passed along with the data, so a zero byte does not cut the content short. A
    // file that cannot be read gives an empty string.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    /** What JUCE itself writes for the list's entries. */
    std::string documentJuceWrites (const juce::KnownPluginList& list)
    {
        // Built from the entries alone, in the order of the list, so the comparison depends on
        // that order too. The new parent takes ownership of each element, hence the release.
        juce::XmlElement root ("KNOWNPLUGINS");

        for (auto& type : list.getTypes())
            root.addChildElement (type.createXml().release());

        juce::MemoryOutputStream out;
        root.writeTo (out, juce::XmlElement::TextFormat());
        return { static_cast<const char*> (out.getData()), out.getDataSize() };
    }

    /** A file replaced whole gets a new inode: that tells a save from no save. */
    ino_t inodeOf (const juce::File& file)
    {
        // A missing file gives 0, so the first save that creates it is seen as a change as well.
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }
}

// Saves come at most a few times a second while files finish, so between them the disk may
// lag what the engine holds; every save leaves whole, valid files, and once the scan is over
// the bytes are those of a full rewrite.
TEST_P (ScanEngineWithJobs, CacheAndTrackerOnDiskAreAlwaysValidAndInTheEndWhatAFullRewriteWrites)
{
    const auto root = folder ("library");
    const auto plain = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root);
    const auto shell = qvtest::copyFixture (QV_FIXTURE_SHELL_VST, root);
    const auto threeClass = qvtest::copyFixture (QV_FIXTURE_THREE_CLASS_VST3, root);
    const auto trivialBundle = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, root);
    qvtest::copyFixture (QV_FIXTURE_SEGFAULT_VST, root);
    qvtest::copyFixture (QV_FIXTURE_NO_ENTRY_VST, root);

    const auto cacheFile = harness.dataFile ("scannedplugins.xml");
    const auto trackerFile = harness.dataFile ("scan-file-tracker.json");

    const auto checkCache = [&]
    {
        // Compares the file with the list in memory, so it only holds after the scan; while files
        // finish, the disk may be behind.
        EXPECT_EQ (bytesOf (cacheFile), documentJuceWrites (harness.engine->knownPlugins));
    };

    const auto checkTracker = [&]
    {
        // A file scanned in this scan has its stamp of now (one scanned again, a new one), and
        // the layout is that of a tracker that writes every entry afresh.
        ScanFileTracker onDisk, fresh;
        // Entries for files that were skipped are not compared with a current stamp, only those
        // with a scanned line in this run.
        onDisk.load (trackerFile);

        for (auto& line : harness.linesStartingWith ("Scanned: "))
        {
            const auto path = line.fromFirstOccurrenceOf ("Scanned: ", false, false);
            ASSERT_EQ (onDisk.getEntries().count (path), 1u) << path;
            EXPECT_EQ (onDisk.getEntries().at (path), ScanFileTracker::getCurrentStamp (path)) << path;
        }

        // Putting the loaded entries into an empty tracker and saving that gives the bytes of a
        // full rewrite, whatever sequence of saves led to the file on disk.
        for (auto& [path, stamp] : onDisk.getEntries())
            fresh.setStamp (path, stamp);

        // Lies beside the scanned folder, not in it, so the scan never meets it.
        const auto reference = plugins.getFile().getChildFile ("reference.json");
        ASSERT_TRUE (fresh.save (reference));
        EXPECT_EQ (bytesOf (trackerFile), bytesOf (reference));
    };

    const auto scanCheckingEveryFile = [&] (const char* trace)
    {
        SCOPED_TRACE (trace);
        harness.reset();
        harness.engine->maxParallelFiles = GetParam();
        // Taken before the scan starts, so a file left by the first scan is not mistaken for a new
        // save in the second.
        auto cacheInode = inodeOf (cacheFile), trackerInode = inodeOf (trackerFile);
        // The harness's own handler is kept and called from the new one, because replacing it
        // alone would stop the harness from recording progress.
        const auto report = harness.engine->onProgress;

        // A file that saved nothing leaves what an earlier save wrote (which the load of the
        // cache has since turned around): each file is checked when it is written.
        harness.engine->onProgress = [&, report] (float fraction, const juce::String& name)
        {
            report (fraction, name);
            SCOPED_TRACE ("after " + name + "\n" + harness.getLines().joinIntoString ("\n"));

            // The check runs only when the inode differs from the last one seen. Several saves
            // between two reports count as one, and the latest content is checked.
            if (const auto inode = inodeOf (cacheFile); inode != cacheInode)
            {
                cacheInode = inode;
                juce::KnownPluginList onDisk;
                EXPECT_EQ (loadPluginCache (onDisk, cacheFile, {}), StateFileRead::read);
            }

            if (const auto inode = inodeOf (trackerFile); inode != trackerInode)
            {
                trackerInode = inode;
                ScanFileTracker onDisk;
                EXPECT_EQ (onDisk.load (trackerFile), StateFileRead::read);
            }
        };

        ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
        checkCache();
        checkTracker();
    };

    // With no files on disk yet, the cache and the tracker are written from nothing, while one
    // file crashes and one has no entry point.
    scanCheckingEveryFile ("a first scan: new files and failures");

    // A replacement (a bundle whose module became another plug-in's), a file gone, files
    // touched (found again with new times: the same entries with other details), a new file,
    // and the crash again.
    const auto moduleOf = [] (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    };

    const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5);
    // The three-class bundle gets the trivial module, so three entries have to make way for one in
    // the middle of an existing cache.
    ASSERT_TRUE (moduleOf (juce::File (QV_FIXTURE_TRIVIAL_VST3)).copyFileTo (moduleOf (threeClass)));
    ASSERT_TRUE (trivialBundle.setLastModificationTime (later));
    ASSERT_TRUE (shell.deleteFile());
    ASSERT_TRUE (plain.setLastModificationTime (later));
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "New.so");

    scanCheckingEveryFile ("a second scan: replacements, removals, a new file");
    // These two lines show that the removal and the replacement really took place, so the byte
    // comparisons covered them and not an unchanged library.
    EXPECT_TRUE (harness.getLines().contains ("Removed from cache (file no longer exists): " + shell.getFullPathName()));
    EXPECT_TRUE (harness.getLines().contains ("Scanned: " + threeClass.getFullPathName()));
}

// A scan told to walk some formats touches nothing of the others: not even what the cache holds
// of their files that are gone, which only a walk of their own format may judge.
TEST_F (ScanEngine, AScanOfSomeFormatsWalksOnlyThemAndKeepsWhatTheOthersCached)
{
    const auto root = folder ("both");
    const auto vst = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root);
    const auto vst3 = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, root);
    const auto otherVst = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root, "Other.so");

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    ASSERT_EQ (harness.completions[0].second, 0);
    ASSERT_TRUE (vst.deleteFile());
    ASSERT_TRUE (vst3.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1)));

    harness.reset();
    harness.engine->formatNames = { "VST3" };
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

    EXPECT_EQ (harness.indexOfLineStartingWith ("Scanning for VST plugins"), -1);
    EXPECT_GE (harness.indexOfLineStartingWith ("Scanning for VST3 plugins"), 0);
    EXPECT_EQ (harness.linesStartingWith ("Removed from cache"), juce::StringArray());

    auto files = filesInCache (harness.dataFile ("scannedplugins.xml"));
    files.sort (false);
    juce::StringArray expected { vst.getFullPathName(), vst3.getFullPathName(), otherVst.getFullPathName() };
    expected.sort (false);
    EXPECT_EQ (files, expected);

    // The format's own walk does judge it.
    harness.reset();
    harness.engine->formatNames = { "VST" };
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_EQ (harness.linesStartingWith ("Removed from cache"),
               juce::StringArray ("Removed from cache (file no longer exists): " + vst.getFullPathName()));

    // A file named is one asked for (a row scanned again): it is scanned as its own format's,
    // chosen or not.
    harness.reset();
    harness.engine->formatNames = { "VST" };
    harness.engine->rescanUnchangedFiles = true;
    harness.engine->startScanOfFiles ({ vst3.getFullPathName() });
    ASSERT_TRUE (harness.waitForCompletion());
    EXPECT_EQ (harness.linesStartingWith ("Scanned: "), juce::StringArray ("Scanned: " + vst3.getFullPathName()));
}
