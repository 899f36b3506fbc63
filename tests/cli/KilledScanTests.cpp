// The command-line scanner killed with SIGKILL at named moments of a scan (a save of the cache
// or the tracker, a write of the crash marker, a load in the scanner's own process), each
// kill followed by a scan that completes. After every kill the state files are what the
// scanner reads and nothing on disk gives a file what a complete scan did not find in it; the
// scan that follows ends where an uninterrupted one ends: the same cache, exclude list and
// records. Nothing is excluded because of a kill, except that a file loaded in the scanner's
// own process that the crash marker named alone at two kills in a row is.
//
// The kills come from the kill switch (support/killswitch), loaded into the real program with
// LD_PRELOAD: the program has no hook of its own for them.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/DataFolderCheck.h"
#include "../support/KillSwitch.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/ScanRecords.h"

#include <csignal>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    /** The plug-in files a case scans, and what the data folder went through before. */
    enum class History
    {
        /** Good plug-ins of both formats, a shell that the scanner loads in its own process,
            and files that an uninterrupted scan too fails on or excludes; no data folder yet.
        */
        firstScan,

        /** A few good plug-ins, scanned completely; then one of them is replaced by another
            plug-in under the same name, so the next scan must replace its descriptions.
        */
        changedSinceAScan
    };

    struct KillCase
    {
        const char* name;
        History history;
        qvtest::KillPoint kill;
        int jobs = 1;
    };

    void PrintTo (const KillCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    // The state files as the kill switch sees their names: each is saved through a temporary
    // file whose name holds the state file's own, except the records, which grow in place.
    constexpr auto cache = "scannedplugins";
    constexpr auto tracker = "scan-file-tracker";
    constexpr auto marker = "PluginScanner-Loading";
    constexpr auto excludeList = "Plugin-Exclude-List";
    constexpr auto records = "scan-file-records";
    constexpr auto shellName = "QvWaveShell.so";

    juce::StringArray scannedFiles (const juce::StringArray& messages)
    {
        juce::StringArray files;

        for (auto& message : messages)
            if (message.startsWith ("Scanned: "))
                files.add (message.fromFirstOccurrenceOf ("Scanned: ", false, false));

        return files;
    }
} // namespace

class KilledScan : public ::testing::TestWithParam<KillCase>
{
protected:
    qvtest::TemporaryFolder root;
    qvtest::TemporaryDataFolder data;
    juce::StringArray candidates;

    juce::File folder() const { return root.getFile().getChildFile ("plug-ins"); }

    juce::StringArray scanArguments() const
    {
        return { "--jobs", juce::String (GetParam().jobs), folder().getFullPathName() };
    }

    qvtest::DataFolderContents contents() const { return qvtest::readDataFolder (data.getDataFolder(), candidates); }

    /** Makes the case's plug-in files and history; returns the data folder as it then is. */
    qvtest::DataFolderContents prepare (History history)
    {
        const auto copy = [this] (const char* fixture, const char* name)
        { qvtest::copyFixture (fixture, folder(), name); };

        copy (QV_FIXTURE_TRIVIAL_VST, "Alpha.so");
        copy (QV_FIXTURE_TRIVIAL_VST, "Beta.so");
        copy (QV_FIXTURE_TRIVIAL_VST3, "Trivial.vst3");

        if (history == History::firstScan)
        {
            copy (QV_FIXTURE_SHELL_VST, "Shell.so");
            copy (QV_FIXTURE_SHELL_VST, shellName);
            copy (QV_FIXTURE_THREE_CLASS_VST3, "ThreeClass.vst3");
            copy (QV_FIXTURE_NO_ENTRY_VST, "NoEntry.so");
            copy (QV_FIXTURE_SEGFAULT_VST, "Segfault.so");
            copy (QV_FIXTURE_EXIT_VST, "Exit.so");
            candidates = qvtest::findCandidateFiles ({ folder().getFullPathName() });
            return {};
        }

        candidates = qvtest::findCandidateFiles ({ folder().getFullPathName() });
        const auto run = qvtest::runCli (scanArguments());
        EXPECT_EQ (run.exitCode, 0) << run.output;
        const auto before = contents();

        // Another plug-in under the same name: three descriptions where there was one.
        folder().getChildFile ("Alpha.so").deleteFile();
        copy (QV_FIXTURE_SHELL_VST, "Alpha.so");
        return before;
    }

    /** What an uninterrupted scan leaves, from the data folder as it is now, in a data
        folder of its own.
    */
    qvtest::DataFolderContents scanUninterrupted()
    {
        const auto start = data.getDataFolder();
        qvtest::TemporaryDataFolder own;

        if (start.isDirectory())
        {
            EXPECT_TRUE (start.copyDirectoryTo (own.getDataFolder()));
        }

        const auto run = qvtest::runCli (scanArguments());
        EXPECT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return qvtest::readDataFolder (own.getDataFolder(), candidates);
    }
};

TEST_P (KilledScan, LeavesFilesTheScannerReadsAndTheNextScanEndsAsAnUninterruptedOne)
{
    const auto& c = GetParam();
    const auto before = prepare (c.history);
    const auto uninterrupted = scanUninterrupted();
    ASSERT_EQ (joined (uninterrupted.problems), "") << describe (uninterrupted);

    juce::StringArray scannedBeforeTheKill;

    {
        const qvtest::ScopedKillSwitch killSwitch (c.kill);
        const auto killed = qvtest::runCli (scanArguments());
        ASSERT_TRUE (killed.finished);
        ASSERT_EQ (killed.exitCode, -SIGKILL) << "the moment never came:\n" << killed.output;
        scannedBeforeTheKill = scannedFiles (messagesOf (killed.outputLines));
    }

    const auto afterKill = contents();
    EXPECT_EQ (joined (afterKill.problems), "") << describe (afterKill);
    EXPECT_EQ (joined (qvtest::findFalseRecords (afterKill, uninterrupted, { &before })), "") << describe (afterKill);

    // A plug-in loaded in the scanner's own process takes it down with it: what the files
    // before it found must already be on disk.
    if (c.kill.at == "load")
    {
        for (auto& file : scannedBeforeTheKill)
            EXPECT_EQ (afterKill.cache.count (file), 1u) << file << " was scanned but is not on disk\n"
                                                         << describe (afterKill);
    }

    const auto next = qvtest::runCli (scanArguments());
    ASSERT_TRUE (next.finished);
    EXPECT_EQ (next.exitCode, 0) << next.output;

    const auto final = contents();
    EXPECT_EQ (joined (final.problems), "") << describe (final);
    EXPECT_EQ (joined (final.marker), "");
    EXPECT_EQ (joined (final.leftovers), "") << "the next scan clears what the killed save left";
    EXPECT_EQ (joined (qvtest::describeDifferences (final, uninterrupted)), "")
        << "after the kill:\n"
        << describe (afterKill) << "\nthe next scan:\n"
        << joined (messagesOf (next.outputLines));
}

// Each moment as the kill switch names it: the text in the file's name, the event, which one
// of them (from 1), and for a write how many of its bytes reach the file. The crash marker is
// written at the start of each file and rewritten when it is done, so with one file at a time
// its third write names the third file and its fifth rename puts that name in place.
INSTANTIATE_TEST_SUITE_P (
    Moments, KilledScan,
    ::testing::Values (
        // A save of the cache or the tracker: mid-write of the temporary file, and between the
        // write and the rename.
        KillCase{ "CacheCutShort", History::firstScan, { cache, "write", 1, 100 } },
        KillCase{ "CacheWrittenNotRenamed", History::firstScan, { cache, "rename", 1 } },
        KillCase{ "CacheRenamedTrackerNotYetSaved", History::firstScan, { cache, "renamed", 1 } },
        KillCase{ "TrackerCutShort", History::firstScan, { tracker, "write", 1, 10 } },
        KillCase{ "TrackerWrittenNotRenamed", History::firstScan, { tracker, "rename", 1 } },
        KillCase{ "TwoAtOnceCacheCutShort", History::firstScan, { cache, "write", 1, 100 }, 2 },

        // The same after a file changed, whose new descriptions replace the old ones.
        KillCase{ "ChangedFileCacheCutShort", History::changedSinceAScan, { cache, "write", 1, 100 } },
        KillCase{ "ChangedFileCacheWrittenNotRenamed", History::changedSinceAScan, { cache, "rename", 1 } },
        KillCase{ "ChangedFileTrackerRenamed", History::changedSinceAScan, { tracker, "renamed", 1 } },

        // A write of the crash marker: cut short in the middle of the third file's path,
        // written but not in place, and in place before that file's child starts.
        KillCase{ "MarkerCutShort", History::firstScan, { marker, "write", 3, 5 } },
        KillCase{ "MarkerWrittenNotRenamed", History::firstScan, { marker, "rename", 5 } },
        KillCase{ "MarkerNamesAFileNotStarted", History::firstScan, { marker, "renamed", 5 } },
        KillCase{ "TwoAtOnceMarkerWrittenNotRenamed", History::firstScan, { marker, "rename", 4 }, 2 },

        // A plug-in loaded in the scanner's own process (a shell) as the kill comes.
        KillCase{ "WhileAShellLoadsInTheScanner", History::firstScan, { shellName, "load", 1 } },

        // The other state files: an exclusion (the file without an entry point, or the one
        // that ran without a plug-in) and a record appended to the records file.
        KillCase{ "ExcludeListWrittenNotRenamed", History::firstScan, { excludeList, "rename", 1 } },
        KillCase{ "ExcludeListRenamed", History::firstScan, { excludeList, "renamed", 1 } },
        KillCase{ "RecordCutShort", History::firstScan, { records, "write", 1, 10 } }),
    [] (const auto& test) { return std::string (test.param.name); });

//==============================================================================
class KilledWhileLoading : public clitest::CommandLineTest
{
protected:
    /** Starts a scan and kills it once the crash marker names the given file alone. */
    void killWhileLoading (const juce::String& file, const juce::StringArray& arguments)
    {
        qvtest::CliProcess cli (arguments);
        ASSERT_TRUE (qvtest::pumpUntil (
            [&] {
                // The marker of the kill before is read and deleted before the scan says it starts.
                return cli.getOutput().contains ("=== Starting plugin scan ===")
                       && readLoadingMarkerLines (dataFile (DataFileNames::loadingMarker)) == juce::StringArray (file);
            },
            30000))
            << "it never loaded " << file << " alone\n"
            << cli.getOutput();

        cli.sendSignal (SIGKILL);
        ASSERT_TRUE (cli.waitForExit (10000));
        ASSERT_TRUE (qvtest::pumpUntil (
            [&] { return qvtest::findProcessesWithCommandLine ("--file " + file).isEmpty(); }, 10000));
    }

    qvtest::DataFolderContents readDataFolder() const
    {
        return qvtest::readDataFolder (data.getDataFolder(),
                                       qvtest::findCandidateFiles ({ plugins.getFile().getFullPathName() }));
    }
};

TEST_F (KilledWhileLoading, AFileNamedAloneAtTwoKillsButNotInARowIsNotExcluded)
{
    // Both load for a minute, long enough to be killed at; a scan that is to get past one
    // gives up on it after a second.
    const qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (60000));
    const auto folder = folderWith ("slow", { QV_FIXTURE_SLOW_VST, QV_FIXTURE_SLOW_VST3 });
    const auto vst = copied (folder, QV_FIXTURE_SLOW_VST), vst3 = copied (folder, QV_FIXTURE_SLOW_VST3);
    const juce::StringArray patient{ "--jobs", "1", folder.getFullPathName() };
    const juce::StringArray impatient{
        "--jobs", "1", "--timeout", "1", "--retry-timeout", "0", folder.getFullPathName()
    };

    // The VST format goes first: the VST3 bundle is reached once the VST file has timed out.
    killWhileLoading (vst3, impatient);
    killWhileLoading (vst, patient);
    killWhileLoading (vst3, impatient);

    // The marker names the bundle alone, but the kill before this one named the VST file.
    const auto run = qvtest::runCli (impatient);
    ASSERT_TRUE (run.finished);
    const auto messages = messagesOf (run.outputLines);
    EXPECT_EQ (run.exitCode, 0) << joined (messages);
    EXPECT_TRUE (messages.contains ("Detected crashed plugin from previous session: " + vst3)) << joined (messages);
    EXPECT_FALSE (messages.contains ("Added to exclude list: " + vst3)) << joined (messages);
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).loadFileAsString().contains (vst3));
    EXPECT_TRUE (messages.contains ("TIMEOUT (1s): " + vst3)) << "loaded again: " << joined (messages);
}

TEST_F (KilledWhileLoading, AFileExcludedForTwoKillsInARowKeepsWhyWhenTheScanDiesAsItListsIt)
{
    const qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (60000));
    // Loaded in the scanner's own process: only such a load can be what ended the scanner.
    const auto folder = folderWith ("slow", {});
    const auto vst = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "WaveShell-Slow.so").getFullPathName();
    const juce::StringArray arguments{ "--jobs", "1", folder.getFullPathName() };

    killWhileLoading (vst, arguments);
    killWhileLoading (vst, arguments);

    // The next scan excludes the file as it starts, and dies the moment the line is in place.
    {
        const qvtest::ScopedKillSwitch killSwitch ({ "Plugin-Exclude-List", "renamed", 1 });
        const auto killed = qvtest::runCli (arguments);
        ASSERT_EQ (killed.exitCode, -SIGKILL) << "the exclude list was never written:\n" << killed.output;
    }

    const auto run = qvtest::runCli (arguments);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (readDataFolder().excluded, juce::StringArray (vst));

    // Without its reason the line would pass for the user's own, and never lapse.
    ScanRecords records;
    records.load (dataFile (DataFileNames::scanRecords));
    EXPECT_EQ (records.get (vst).exclusionReason, "crashed a scan");
}
