// Decisions a scan takes that outlive it (what stays cached, what is excluded, what counts as
// unchanged), tried with the real command line over real fixture plug-ins: one bad attempt
// must never undo what a good one found, and no exclusion or stamp outlives the file it was
// about.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "state/CrashMarker.h"
#include "state/ScanFileTracker.h"
#include "state/ScanRecords.h"

#include <csignal>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    /** The files the cache on disk describes, each once, in cache order. */
    juce::StringArray filesInCache (const juce::File& cache)
    {
        juce::StringArray files;

        if (auto xml = juce::parseXML (cache))
            for (auto* child : xml->getChildIterator())
                files.addIfNotAlreadyThere (child->getStringAttribute ("file"));

        return files;
    }

    /** Overwrites the plug-in with another library, padded or trimmed to nothing and with the
        same time, so that its stamp stays what it was: the file counts as unchanged.
    */
    void replaceKeepingStamp (const juce::File& plugin, const juce::String& replacement)
    {
        const auto stampBefore = ScanFileTracker::getCurrentStamp (plugin.getFullPathName());
        const auto time = plugin.getLastModificationTime();
        auto bytes = qvtest::readBytes (juce::File (replacement));

        // An ELF loader never reads past the segments its headers name, so trailing zeros do
        // not change what the library is.
        ASSERT_LE ((juce::int64)bytes.getSize(), stampBefore.fileSize) << "pad the original instead";
        bytes.setSize ((size_t)stampBefore.fileSize, true);

        ASSERT_TRUE (plugin.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (plugin.setLastModificationTime (time));
        ASSERT_EQ (ScanFileTracker::getCurrentStamp (plugin.getFullPathName()), stampBefore);
    }

    /** Makes the file bigger by trailing zeros, so that any of the fixtures fits into it. */
    void padTo (const juce::File& plugin, juce::int64 size)
    {
        auto bytes = qvtest::readBytes (plugin);
        bytes.setSize ((size_t)size, true);
        ASSERT_TRUE (plugin.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::int64 largestOf (std::initializer_list<const char*> fixtures)
    {
        juce::int64 largest = 0;

        for (auto* fixture : fixtures)
            largest = juce::jmax (largest, juce::File (fixture).getSize());

        return largest;
    }

    juce::String summaryOf (const juce::StringArray& messages, const juce::String& start)
    {
        for (auto& message : messages)
            if (message.startsWith (start))
                return message;

        return "(no " + start + ")";
    }
} // namespace

class LastingDecisions : public clitest::CommandLineTest
{
protected:
    juce::StringArray scan (const juce::StringArray& arguments, int expectedExitCode = 0)
    {
        const auto run = qvtest::runCli (arguments);
        EXPECT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, expectedExitCode) << run.output << run.errorOutput;
        return messagesOf (run.outputLines);
    }

    juce::StringArray cached() const { return filesInCache (dataFile (DataFileNames::pluginCache)); }
    juce::String excludeList() const { return dataFile (DataFileNames::excludeList).loadFileAsString(); }

    ScanRecord recordOf (const juce::String& path) const
    {
        ScanRecords records;
        records.load (dataFile (DataFileNames::scanRecords));
        return records.get (path);
    }
};

TEST_F (LastingDecisions, AFailedAttemptOnAnUnchangedFileKeepsWhatAGoodOneFound)
{
    struct Case
    {
        const char* name;
        const char* replacement;
        juce::StringArray extraArguments;
        const char* childLine; ///< the start of the child's own line about the failure
        bool triedAgain;       ///< a time-out gets a second attempt with the longer limit, cached or not
    };

    const Case cases[] = {
        { "a crash", QV_FIXTURE_SEGFAULT_VST, {}, "Scanner process crashed (exit -11): ", false },
        { "a time-out", QV_FIXTURE_SLOW_VST, { "--timeout", "1", "--retry-timeout", "2" }, "TIMEOUT (2s): ", true },
        { "no description any more", QV_FIXTURE_EXIT_VST, {}, nullptr, false },
    };

    qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (60000));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        data.getDataFolder().deleteRecursively();
        const auto folder = plugins.getFile().getChildFile (juce::File (c.replacement).getFileNameWithoutExtension());
        const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Plugin.so");
        padTo (plugin, largestOf ({ QV_FIXTURE_TRIVIAL_VST, c.replacement }));
        const auto path = plugin.getFullPathName();

        // A time that a file's time in milliseconds can be set back to exactly.
        ASSERT_TRUE (plugin.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() / 1000 * 1000)));

        scan ({ folder.getFullPathName() });
        ASSERT_EQ (cached(), juce::StringArray (path));

        replaceKeepingStamp (plugin, c.replacement);
        auto arguments = juce::StringArray ({ "--rescan", "--jobs", "1" });
        arguments.addArray (c.extraArguments);
        arguments.add (folder.getFullPathName());

        const auto failed = scan (arguments);
        EXPECT_TRUE (failed.contains ("Kept cached plugins (scan failed, file unchanged): " + path)) << joined (failed);
        EXPECT_EQ (failed.contains ("Trying again with a longer limit (2s): " + path), c.triedAgain) << joined (failed);
        EXPECT_EQ (summaryOf (failed, "Failed: "), "Failed: 1");
        EXPECT_EQ (summaryOf (failed, "Total plugins in cache: "), "Total plugins in cache: 1");

        if (c.childLine != nullptr)
        {
            EXPECT_TRUE (failed.contains (c.childLine + path)) << joined (failed);
        }

        EXPECT_EQ (cached(), juce::StringArray (path));
        EXPECT_FALSE (excludeList().contains (path));
        EXPECT_TRUE (recordOf (path).attemptDue);

        // The next ordinary scan tries the file again, though unchanged; still failing, it
        // still keeps what it had.
        auto againArguments = c.extraArguments;
        againArguments.add (folder.getFullPathName());
        const auto again = scan (againArguments);
        EXPECT_TRUE (again.contains ("Kept cached plugins (scan failed, file unchanged): " + path)) << joined (again);
        EXPECT_EQ (cached(), juce::StringArray (path));

        // Mended (the library it needed is back), it is scanned, and then left alone again.
        replaceKeepingStamp (plugin, QV_FIXTURE_TRIVIAL_VST);
        const auto mended = scan ({ folder.getFullPathName() });
        EXPECT_TRUE (mended.contains ("Scanned: " + path)) << joined (mended);
        EXPECT_EQ (summaryOf (mended, "Failed: "), "Failed: 0");
        EXPECT_FALSE (recordOf (path).attemptDue);

        const auto quiet = scan ({ folder.getFullPathName() });
        EXPECT_TRUE (quiet.contains ("Skipped 1 unchanged VST plugins")) << joined (quiet);
    }
}

TEST_F (LastingDecisions, AFailedAttemptOnAChangedFileDropsWhatItHad)
{
    const auto folder = folderWith ("changing", {});
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Plugin.so");
    scan ({ folder.getFullPathName() });
    ASSERT_EQ (cached().size(), 1);

    qvtest::copyFixture (QV_FIXTURE_SEGFAULT_VST, folder, "Plugin.so");
    ASSERT_TRUE (plugin.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));
    const auto messages = scan ({ folder.getFullPathName() });

    EXPECT_TRUE (messages.contains ("Failed (crashed, signal 11): " + plugin.getFullPathName()))
        << joined (messages);
    EXPECT_TRUE (cached().isEmpty());
}

TEST_F (LastingDecisions, ANewFileThatTimedOutIsTriedOnceMoreWithTheLongerLimit)
{
    const auto folder = folderWith ("slow", {});
    const auto slowPath = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "Slow.so").getFullPathName();
    const auto otherPath = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "Slower.so").getFullPathName();

    {
        // Slower than the first limit, quicker than the second.
        qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (1500));
        const auto messages = scan ({ "--timeout", "1", "--retry-timeout", "10", folder.getFullPathName() });

        for (auto& path : { slowPath, otherPath })
        {
            EXPECT_TRUE (messages.contains ("TIMEOUT (1s): " + path)) << joined (messages);
            EXPECT_TRUE (messages.contains ("Trying again with a longer limit (10s): " + path)) << joined (messages);
            EXPECT_TRUE (messages.contains ("Scanned: " + path)) << joined (messages);
        }

        EXPECT_EQ (summaryOf (messages, "Failed: "), "Failed: 0");
        EXPECT_EQ (cached().size(), 2);
    }

    // A plug-in that hangs through both limits costs only the first one from then on, until
    // it changes.
    qvtest::ScopedEnvironmentVariable hang ("QV_FIXTURE_SLOW_MS", juce::String (60000));
    const auto hangs = folderWith ("hangs", {});
    const auto hangPath = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, hangs, "Hangs.so").getFullPathName();
    const juce::StringArray limits{ "--timeout", "1", "--retry-timeout", "2", hangs.getFullPathName() };

    const auto first = scan (limits);
    EXPECT_TRUE (first.contains ("Trying again with a longer limit (2s): " + hangPath)) << joined (first);
    EXPECT_TRUE (first.contains ("TIMEOUT (2s): " + hangPath)) << joined (first);
    EXPECT_TRUE (first.contains ("FAILED: " + hangPath)) << joined (first);
    EXPECT_FALSE (excludeList().contains (hangPath));

    const auto second = scan (limits);
    EXPECT_TRUE (second.contains ("TIMEOUT (1s): " + hangPath)) << joined (second);
    EXPECT_FALSE (second.joinIntoString ("\n").contains ("Trying again")) << joined (second);

    ASSERT_TRUE (
        juce::File (hangPath).setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));
    const auto changed = scan (limits);
    EXPECT_TRUE (changed.contains ("Trying again with a longer limit (2s): " + hangPath)) << joined (changed);
}

TEST_F (LastingDecisions, ACachedFileThatTimesOutGetsTheLongerLimitAndOneThatNeededItGetsItAtOnce)
{
    const auto folder = folderWith ("slow", {});
    const auto slowPath = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "Slow.so").getFullPathName();
    const juce::StringArray rescan{ "--rescan", "--timeout", "1", "--retry-timeout", "30", folder.getFullPathName() };

    {
        // Quick when it is first cached.
        qvtest::ScopedEnvironmentVariable quick ("QV_FIXTURE_SLOW_MS", "0");
        scan ({ "--timeout", "1", folder.getFullPathName() });
        ASSERT_EQ (cached(), juce::StringArray (slowPath));
    }

    // Slower than the first limit now, quicker than the second.
    qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (1500));

    const auto timedOut = scan (rescan);
    EXPECT_TRUE (timedOut.contains ("TIMEOUT (1s): " + slowPath)) << joined (timedOut);
    EXPECT_TRUE (timedOut.contains ("Trying again with a longer limit (30s): " + slowPath)) << joined (timedOut);
    EXPECT_TRUE (timedOut.contains ("Scanned: " + slowPath)) << joined (timedOut);
    EXPECT_EQ (summaryOf (timedOut, "Failed: "), "Failed: 0") << joined (timedOut);

    // It is known to need more than the first limit: every later scan gives it the longer one.
    for (int i = 0; i < 2; ++i)
    {
        const auto known = scan (rescan);
        EXPECT_FALSE (known.joinIntoString ("\n").contains ("TIMEOUT")) << joined (known);
        EXPECT_TRUE (known.contains ("Scanned: " + slowPath)) << joined (known);
        EXPECT_EQ (summaryOf (known, "Failed: "), "Failed: 0") << joined (known);
        EXPECT_FALSE (recordOf (slowPath).attemptDue);
    }
}

TEST_F (LastingDecisions, AnExclusionByTheScannerLapsesWhenTheFileChangesAndTheUsersOwnNeverDoes)
{
    const auto folder = folderWith ("fixed", {});
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_NO_ENTRY_VST, folder, "Plugin.so");
    const auto mine = qvtest::copyFixture (QV_FIXTURE_NO_ENTRY_VST, folder, "Mine.so");
    const auto path = plugin.getFullPathName();

    // The user's own line, written before any scan, as older versions' lines are.
    ASSERT_TRUE (data.getDataFolder().createDirectory());
    ASSERT_TRUE (dataFile (DataFileNames::excludeList)
                     .replaceWithText ("# mine\n" + mine.getFullPathName() + "\n", false, false, "\n"));

    const auto first = scan ({ folder.getFullPathName() });
    ASSERT_TRUE (first.contains ("Added to exclude list: " + path)) << joined (first);
    EXPECT_EQ (recordOf (path).exclusionReason, "no VST entry point");

    // Unchanged, it stays out.
    const auto unchanged = scan ({ folder.getFullPathName() });
    EXPECT_TRUE (unchanged.contains ("Excluded 2 plugins from VST scan")) << joined (unchanged);

    // The user installs a mended version: the scanner takes its own exclusion back.
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Plugin.so");
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Mine.so");
    const auto mended = scan ({ folder.getFullPathName() });

    EXPECT_TRUE (mended.contains ("Changed since it was excluded, scanning again: " + path)) << joined (mended);
    EXPECT_TRUE (mended.contains ("Scanned: " + path)) << joined (mended);
    EXPECT_TRUE (mended.contains ("Excluded 1 plugins from VST scan")) << joined (mended);
    EXPECT_EQ (excludeList(), "# mine\n" + mine.getFullPathName() + "\n");
    EXPECT_EQ (cached(), juce::StringArray (path));
}

TEST_F (LastingDecisions, AScanStampsOnlyTheFilesItSaw)
{
    const auto walked = folderWith ("walked", { QV_FIXTURE_TRIVIAL_VST });
    const auto other = folderWith ("other", {});
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, other, "Other.so");
    scan ({ walked.getFullPathName(), other.getFullPathName() });
    ASSERT_EQ (cached().size(), 2);

    // Updated while a scan of another folder runs: that scan must not vouch for it.
    qvtest::copyFixture (QV_FIXTURE_SHELL_VST, other, "Other.so");
    ASSERT_TRUE (plugin.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));
    scan ({ walked.getFullPathName() });

    const auto later = scan ({ other.getFullPathName() });
    EXPECT_TRUE (later.contains ("Scanned: " + plugin.getFullPathName())) << joined (later);
    EXPECT_EQ (summaryOf (later, "Total plugins in cache: "), "Total plugins in cache: 4")
        << "the shell's three entries";
}

namespace
{
    struct KilledLoadCase
    {
        const char* name;
        const char* fileName;   ///< a name with "WaveShell" in it is loaded in the scanner's own process
        bool excludedAtTheSecondKillInARow;
    };

    void PrintTo (const KilledLoadCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class ScannerKilledWhileLoading : public LastingDecisions,
                                  public ::testing::WithParamInterface<KilledLoadCase>
{
};

TEST_P (ScannerKilledWhileLoading, OnlyALoadInTheScannersOwnProcessIsBlamedAndOnlyTheSecondTimeInARow)
{
    const auto folder = folderWith ("killed", { QV_FIXTURE_TRIVIAL_VST });
    const auto slowPath = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, GetParam().fileName).getFullPathName();
    const auto trivialPath = folder.getChildFile (juce::File (QV_FIXTURE_TRIVIAL_VST).getFileName()).getFullPathName();
    const auto marker = dataFile (DataFileNames::loadingMarker);

    // The scan is killed while the marker names the slow file alone: the load lasts a minute
    // then, and returns at once in the scans that follow. Every scan loads both files again.
    const auto killWhileLoading = [&]
    {
        const qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (60000));
        qvtest::CliProcess cli ({ "--rescan", "--jobs", "1", folder.getFullPathName() });
        // The marker of the kill before is read and deleted before the scan says it starts.
        ASSERT_TRUE (qvtest::pumpUntil ([&] { return cli.getOutput().contains ("=== Starting plugin scan ===")
                                                     && readLoadingMarkerLines (marker) == juce::StringArray (slowPath); },
                                        20000));
        cli.sendSignal (SIGKILL);
        ASSERT_TRUE (cli.waitForExit (10000));
        ASSERT_TRUE (qvtest::pumpUntil (
            [&] { return qvtest::findProcessesWithCommandLine ("--file " + slowPath).isEmpty(); }, 10000));
    };

    const auto scanAfterKill = [&]
    {
        const qvtest::ScopedEnvironmentVariable quick ("QV_FIXTURE_SLOW_MS", "0");
        return scan ({ "--rescan", "--jobs", "1", folder.getFullPathName() });
    };

    killWhileLoading();
    const auto once = scanAfterKill();
    EXPECT_TRUE (once.contains ("Detected crashed plugin from previous session: " + slowPath)) << joined (once);
    EXPECT_FALSE (excludeList().contains (slowPath)) << joined (once);
    EXPECT_LT (once.indexOf ("Scanned: " + slowPath), once.indexOf ("Scanned: " + trivialPath))
        << "loaded first: " << joined (once);
    EXPECT_GE (once.indexOf ("Scanned: " + slowPath), 0) << joined (once);

    // Killed again, but not in a row: the scan between completed the file.
    killWhileLoading();
    const auto notInARow = scanAfterKill();
    EXPECT_FALSE (excludeList().contains (slowPath)) << joined (notInARow);

    // Named alone twice in a row: the second scan loads it first and is killed again.
    killWhileLoading();
    killWhileLoading();
    const auto twice = scanAfterKill();
    EXPECT_TRUE (twice.contains ("Detected crashed plugin from previous session: " + slowPath)) << joined (twice);

    if (GetParam().excludedAtTheSecondKillInARow)
    {
        EXPECT_TRUE (twice.contains ("Added to exclude list: " + slowPath)) << joined (twice);
        EXPECT_EQ (recordOf (slowPath).exclusionReason, "crashed a scan");
    }
    else
    {
        // Its crash would only have ended its child: the scanner was ended from outside.
        EXPECT_FALSE (excludeList().contains (slowPath)) << joined (twice);
        EXPECT_TRUE (twice.contains ("Scanned: " + slowPath)) << joined (twice);
        EXPECT_FALSE (recordOf (slowPath).crashSuspect);
    }
}

INSTANTIATE_TEST_SUITE_P (LastingDecisions, ScannerKilledWhileLoading,
                          ::testing::Values (KilledLoadCase { "InAChild", "Slow.so", false },
                                             KilledLoadCase { "InTheScannersOwnProcess", "WaveShell-Slow.so", true }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (LastingDecisions, AFolderThatYieldsNothingKeepsItsPluginsAndALinkedFolderIsWalkedOnce)
{
    const auto disk = folderWith ("disk", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3 });
    const auto link = plugins.getFile().getChildFile ("link");
    ASSERT_TRUE (disk.createSymbolicLink (link, true));

    const auto both = scan ({ disk.getFullPathName(), link.getFullPathName() });
    EXPECT_EQ (summaryOf (both, "New plugins found: "), "New plugins found: 2") << joined (both);

    for (auto& file : cached())
        EXPECT_TRUE (file.startsWith (disk.getFullPathName() + "/")) << file;

    // Cached under the link first, the files take the first search folder's path afterwards,
    // as the same files.
    data.getDataFolder().deleteRecursively();
    scan ({ link.getFullPathName() });
    ASSERT_EQ (cached().size(), 2);
    const auto moved = scan ({ disk.getFullPathName(), link.getFullPathName() });
    EXPECT_EQ (cached().size(), 2) << joined (moved);
    EXPECT_EQ (summaryOf (moved, "New plugins found: "), "New plugins found: 0") << joined (moved);
    EXPECT_FALSE (moved.joinIntoString ("\n").contains ("Removed from cache")) << joined (moved);

    for (auto& file : cached())
        EXPECT_TRUE (file.startsWith (disk.getFullPathName() + "/")) << file;

    // An empty folder (a disk that is not mounted) takes nothing out of the cache.
    const auto unmounted = plugins.getFile().getChildFile ("unmounted");
    ASSERT_TRUE (disk.moveFileTo (unmounted));
    ASSERT_TRUE (disk.createDirectory());
    const auto empty = scan ({ disk.getFullPathName() });
    EXPECT_TRUE (empty.contains ("Kept 2 cached plugins of an empty folder: " + disk.getFullPathName()))
        << joined (empty);
    EXPECT_EQ (cached().size(), 2);

    // A folder with other plug-ins than before takes out what is gone.
    qvtest::copyFixture (QV_FIXTURE_SHELL_VST, disk);
    const auto other = scan ({ disk.getFullPathName() });
    EXPECT_TRUE (other.contains ("Removed from cache (file no longer exists): " +
                                 disk.getChildFile ("Trivial.so").getFullPathName()))
        << joined (other);
    EXPECT_EQ (cached(), juce::StringArray (disk.getChildFile ("Shell.so").getFullPathName()));
}

TEST_F (LastingDecisions, AFileReachedThroughALinkedFolderIsOneFileUnderThePathOfTheLatestScan)
{
    const auto disk = folderWith ("disk", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_NO_ENTRY_VST });
    const auto link = plugins.getFile().getChildFile ("link");
    ASSERT_TRUE (disk.createSymbolicLink (link, true));
    const auto noEntry = juce::File (QV_FIXTURE_NO_ENTRY_VST).getFileName();

    scan ({ disk.getFullPathName() });
    ASSERT_EQ (cached().size(), 2);
    ASSERT_TRUE (excludeList().contains (disk.getChildFile (noEntry).getFullPathName()));

    // Each scan reaches the files by the other spelling: the files move, nothing is new, gone
    // or loaded again, and the scanner's exclusion moves with its reason.
    for (const auto& [from, to] : { std::pair (disk, link), std::pair (link, disk) })
    {
        const auto messages = scan ({ to.getFullPathName() });
        SCOPED_TRACE (joined (messages));
        EXPECT_EQ (summaryOf (messages, "New plugins found: "), "New plugins found: 0");
        EXPECT_FALSE (messages.joinIntoString ("\n").contains ("Removed"));
        EXPECT_FALSE (messages.joinIntoString ("\n").contains ("Scanned: "));
        EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST scan"));
        EXPECT_EQ (summaryOf (messages, "Total plugins in cache: "), "Total plugins in cache: 2");

        for (auto& file : cached())
            EXPECT_TRUE (file.startsWith (to.getFullPathName() + "/")) << file;

        const auto excluded = to.getChildFile (noEntry).getFullPathName();
        EXPECT_FALSE (excludeList().contains (from.getChildFile (noEntry).getFullPathName())) << excludeList();
        EXPECT_TRUE (excludeList().contains (excluded)) << excludeList();
        EXPECT_EQ (recordOf (excluded).exclusionReason, "no VST entry point");
        EXPECT_TRUE (recordOf (from.getChildFile (noEntry).getFullPathName()).isEmpty());
    }
}

TEST_F (LastingDecisions, TheSummaryCountsOnlyPluginsThatStayedAndEveryLoadedFileSaysScanned)
{
    // Each load lasts until the test lets it end, so whichever file the folder lists first can
    // be deleted after its scan and before the scan ends.
    qvtest::TemporaryFolder gate;
    const qvtest::ScopedEnvironmentVariable gated ("QV_FIXTURE_GATE", gate.getFile().getFullPathName());
    const auto release = [&] (const juce::File& plugin) { return gate.getFile().getChildFile (plugin.getFileName()).create(); };

    const auto folder = folderWith ("vanishing", {});
    const juce::File files[] = { qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "A.so"),
                                 qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "B.so") };

    qvtest::CliProcess cli ({ "--jobs", "1", "--timeout", "600", folder.getFullPathName() });
    juce::File vanishing;
    ASSERT_TRUE (qvtest::pumpUntil (
        [&]
        {
            vanishing = juce::File (readLoadingMarker (dataFile (DataFileNames::loadingMarker)));
            return vanishing == files[0] || vanishing == files[1];
        },
        20000));
    const auto first = vanishing == files[0] ? files[1] : files[0];

    ASSERT_TRUE (release (vanishing));
    ASSERT_TRUE (cli.waitForOutputLine ("Scanned: " + vanishing.getFullPathName(), 20000));
    ASSERT_TRUE (vanishing.deleteFile());
    ASSERT_TRUE (release (first));
    ASSERT_TRUE (cli.waitForExit (30000));

    const auto messages = messagesOf (cli.getOutputLines());
    EXPECT_TRUE (messages.contains ("Removed from cache (file no longer exists): " + vanishing.getFullPathName()))
        << joined (messages);
    EXPECT_EQ (summaryOf (messages, "New plugins found: "), "New plugins found: 1");

    // Loaded again and found as before, a file is scanned, not "not valid".
    const auto rescan = scan ({ "--rescan", folder.getFullPathName() });
    EXPECT_TRUE (rescan.contains ("Scanned: " + first.getFullPathName())) << joined (rescan);
    EXPECT_EQ (summaryOf (rescan, "New plugins found: "), "New plugins found: 0");
}
