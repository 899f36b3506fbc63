#include "EngineHarness.h"
#include "../support/Processes.h"

#include "scanning/PluginFormats.h"

#include <csignal>

namespace
{
    /** The order in which a format's search returns the files of a folder. */
    juce::StringArray searchOrder (int formatIndex, const juce::File& folder)
    {
        juce::AudioPluginFormatManager formats;
        addScannerFormats (formats);
        return formats.getFormat (formatIndex)->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false);
    }

    juce::StringArray reversed (juce::StringArray a)
    {
        juce::StringArray r;

        for (int i = a.size(); --i >= 0;)
            r.add (a[i]);

        return r;
    }

}

class ScanEngine : public ::testing::Test
{
protected:
    EngineHarness harness;
    qvtest::TemporaryFolder plugins;

    juce::File folder (const juce::String& name) const { return plugins.getFile().getChildFile (name); }

    juce::String lastLine()
    {
        const auto lines = harness.getLines();
        return lines[lines.size() - 1];
    }
};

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
        if (path == crash)                  return { "Scanner process crashed (exit -11): " + path, "Skipped (not a valid VST plugin): " + path };
        if (path == abort)                  return { "Scanner process crashed (exit -6): " + path, "Skipped (not a valid VST3 plugin): " + path };
        return { "Skipped (not a valid " + format + " plugin): " + path };
    };

    juce::StringArray expected { "=== Starting plugin scan ===", "Search paths:", "  " + root.getFullPathName(),
                                 "Already known plugins: 0" };

    for (int formatIndex : { 0, 1 })
    {
        const juce::String format = formatIndex == 0 ? "VST" : "VST3";
        const auto failed = formatIndex == 0 ? empty : text;
        expected.add ("Scanning for " + format + " plugins...");

        for (auto& path : reversed (searchOrder (formatIndex, root)))
            expected.addArray (outcomeLines (path, format));

        expected.addArray ({ "FAILED: " + failed, "Added to exclude list: " + failed });
    }

    expected.addArray ({ "=== Scan complete ===", "New plugins found: 4", "Total plugins in cache: 4", "Failed: 2",
                         "Output: " + harness.dataFile ("scannedplugins.xml").getFullPathName() });

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_EQ (harness.getLines(), expected);
    ASSERT_EQ (harness.completions.size(), 1);
    EXPECT_EQ (harness.completions[0], std::make_pair (4, 2));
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

TEST_F (ScanEngine, SecondScanSkipsWhatIsUnchangedAndRescansWhatWasTouched)
{
    const auto root = folder ("good");
    const auto vst = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, root);
    qvtest::copyFixture (QV_FIXTURE_THREE_CLASS_VST3, root);
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST3, root);
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_EQ (harness.completions[0], std::make_pair (5, 0));

    // Any child started now would fail to start and say so.
    harness.reset();
    harness.engine->scannerExecutable = juce::File ("/nowhere/scanner");
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));

    const auto lines = harness.getLines();
    EXPECT_TRUE (lines.contains ("Loaded plugin cache: 5 plugins"));
    EXPECT_TRUE (lines.contains ("Skipped 1 unchanged VST plugins"));
    EXPECT_TRUE (lines.contains ("Skipped 2 unchanged VST3 plugins"));
    EXPECT_TRUE (lines.contains ("New plugins found: 0"));
    EXPECT_TRUE (harness.linesStartingWith ("Failed to start").isEmpty()) << lines.joinIntoString ("\n");
    EXPECT_TRUE (harness.linesStartingWith ("Scanned: ").isEmpty());

    // Touch one file: exactly that one is loaded again. It holds the same plug-in as before, so
    // the list does not grow and the file is reported as skipped.
    vst.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    harness.reset();
    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    EXPECT_TRUE (harness.getLines().contains ("Skipped 2 unchanged VST3 plugins"));
    EXPECT_TRUE (harness.linesStartingWith ("Skipped 1 unchanged VST plugins").isEmpty());
    EXPECT_TRUE (harness.linesStartingWith ("Scanned: ").isEmpty());
    EXPECT_EQ (harness.linesStartingWith ("Skipped (not a valid"),
               juce::StringArray ("Skipped (not a valid VST plugin): " + vst.getFullPathName()));
    EXPECT_EQ (harness.completions[0], std::make_pair (0, 0));
}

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

TEST_F (ScanEngine, CrashMarkerOfAKilledRunBecomesAnExclusion)
{
    const auto root = folder ("hang");
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST, root).getFullPathName();

    {
        qvtest::BackgroundProcess run ({ QV_SCAN_FOLDERS, qvtest::getScannerExecutable().getFullPathName(), root.getFullPathName() });
        ASSERT_TRUE (qvtest::pumpUntil ([&] { return ! qvtest::findProcessesWithCommandLine ("--file " + hang).isEmpty(); }, 10000));
        run.kill (SIGKILL);
    }

    ASSERT_TRUE (harness.dataFile ("PluginScanner-Loading.txt").existsAsFile());

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }));
    const auto lines = harness.getLines();
    const auto start = lines.indexOf ("=== Starting plugin scan ===");
    ASSERT_GE (start, 2);
    EXPECT_EQ (lines[start - 2], "Detected crashed plugin from previous session: " + hang);
    EXPECT_EQ (lines[start - 1], "Added to exclude list: " + hang);
    EXPECT_TRUE (lines.contains ("Excluded 1 plugins from VST scan"));
    EXPECT_FALSE (harness.dataFile ("PluginScanner-Loading.txt").exists());
}

TEST_F (ScanEngine, StopDuringAHangEndsOnTheNextTickAndSavesNothing)
{
    const auto root = folder ("stop");
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST3, root).getFullPathName();
    harness.engine->startScan ({ root.getFullPathName() });

    ASSERT_TRUE (qvtest::pumpUntil ([&] { return ! qvtest::findProcessesWithCommandLine ("--file " + hang).isEmpty(); }, 10000));
    harness.engine->stopScan();
    EXPECT_EQ (lastLine(), "Stop requested...");

    ASSERT_TRUE (harness.waitForCompletion (1000));
    EXPECT_EQ (lastLine(), "Scan stopped by user. Found 0 new plugins.");
    EXPECT_EQ (harness.completions[0], std::make_pair (0, 0));
    EXPECT_FALSE (harness.dataFile ("scannedplugins.xml").exists());
    EXPECT_FALSE (harness.dataFile ("scan-file-tracker.json").exists());

    // A new scan on the same object waits for the stopped scan's worker: refused, silently.
    const auto linesBefore = harness.getLines().size();
    harness.engine->startScan ({ root.getFullPathName() });
    EXPECT_FALSE (harness.engine->isScanning());
    EXPECT_EQ (harness.getLines().size(), linesBefore);

    // The worker is still waiting for its child; the engine may go now.
    harness.engine.reset();
    qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine ("--file " + hang).isEmpty(); }, 10000);
    juce::Thread::sleep (200);
    EXPECT_EQ (lastLine(), "Scan stopped by user. Found 0 new plugins.");
}

TEST_F (ScanEngine, LongInProcessFileIsReportedEveryTenSeconds)
{
    // JUCE opens a VST3 module on the thread that asks, so the message thread stays free to
    // report; a slow VST plug-in would be opened on the message thread itself.
    // Its file name brings it into this process; a bundle's library carries the bundle's name.
    const auto root = folder ("plug-ins");
    const auto bundle = qvtest::copyFixture (QV_FIXTURE_SLOW_VST3, root, "SlowWaveShell.vst3");

    for (auto& library : bundle.findChildFiles (juce::File::findFiles, true, "Slow.so"))
        ASSERT_TRUE (library.moveFileTo (library.getSiblingFile ("SlowWaveShell.so")));

    ::setenv ("QV_FIXTURE_SLOW_MS", "25000", 1);

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }, 60000));
    ::unsetenv ("QV_FIXTURE_SLOW_MS");

    const juce::StringArray expected { "Still scanning (10s): SlowWaveShell.vst3", "Still scanning (20s): SlowWaveShell.vst3" };
    EXPECT_EQ (harness.linesStartingWith ("Still scanning"), expected);
    EXPECT_TRUE (harness.getLines().contains ("Scanning WaveShell in-process: SlowWaveShell.vst3"));
    EXPECT_EQ (harness.completions[0], std::make_pair (1, 0));
}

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

TEST_F (ScanEngine, OverlappingAndLinkedFoldersDoNotDuplicatePlugins)
{
    const auto root = folder ("outer");
    const auto inner = root.getChildFile ("inner");
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, inner);
    ASSERT_TRUE (inner.createSymbolicLink (folder ("link"), true));

    ASSERT_TRUE (harness.scan ({ root.getFullPathName(), inner.getFullPathName(), root.getFullPathName(),
                                 folder ("link").getFullPathName() }));
    EXPECT_EQ (harness.completions[0].second, 0);
    EXPECT_GE (harness.completions[0].first, 1);
    EXPECT_EQ (harness.engine->knownPlugins.getBlacklistedFiles().size(), 0);
}

TEST_F (ScanEngine, SymlinkCyclesEndAndEachPluginIsScannedOnce)
{
    const auto root = folder ("cycles");
    const auto sub = root.getChildFile ("sub");
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, sub);
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("self"), true));
    ASSERT_TRUE (root.createSymbolicLink (sub.getChildFile ("up"), true));

    ASSERT_TRUE (harness.scan ({ root.getFullPathName() }, 30000));
    EXPECT_EQ (harness.linesStartingWith ("Scanned: "), juce::StringArray ("Scanned: " + plugin.getFullPathName()));
    EXPECT_EQ (harness.completions[0], std::make_pair (1, 0));
}

TEST_F (ScanEngine, EveryDebianPluginIsFound)
{
    ASSERT_TRUE (harness.scan ({ "/usr/lib/lxvst", "/usr/lib/vst", "/usr/lib/vst3" }, 600000));

    int files = 0;

    for (auto folderPath : { "/usr/lib/lxvst", "/usr/lib/vst" })
        files += juce::File (folderPath).getNumberOfChildFiles (juce::File::findFiles, "*.so");

    files += juce::File ("/usr/lib/vst3").getNumberOfChildFiles (juce::File::findDirectories, "*.vst3");

    EXPECT_EQ (harness.linesStartingWith ("Scanned: ").size(), files);
    EXPECT_GE (harness.completions[0].first, files);
    EXPECT_EQ (harness.completions[0].second, 0);
}
