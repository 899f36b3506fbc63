// Several files scanned at once from the command line, as a user runs it: the real executable,
// real fixture plug-ins in real child processes, and the files it leaves in the data folder.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "state/CrashMarker.h"
#include "state/DataFolder.h"

#include <csignal>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    juce::StringArray sorted (juce::StringArray lines)
    {
        lines.sort (false);
        return lines;
    }

    /** The cache's entries in file order, each as its XML text without the time it was made. */
    juce::StringArray cacheEntries (const juce::File& cache)
    {
        juce::StringArray entries;

        if (auto xml = juce::parseXML (cache))
        {
            for (auto* child : xml->getChildIterator())
            {
                child->removeAttribute ("infoUpdateTime");
                entries.add (child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
            }
        }

        return entries;
    }

    /** The tracker's entries in file order, each as "path = modTime, fileSize". */
    juce::StringArray trackerEntries (const juce::File& tracker)
    {
        juce::StringArray entries;
        const auto parsed = juce::JSON::parse (tracker);

        if (auto* array = parsed.getArray())
            for (auto& entry : *array)
                entries.add (entry["path"].toString() + " = " + entry["modTime"].toString() + ", " + entry["fileSize"].toString());

        return entries;
    }

    juce::String contentOf (const juce::File& file) { return file.existsAsFile() ? file.loadFileAsString() : "(none)"; }

    /** What a whole scan left behind. */
    struct ScanOutcome
    {
        int exitCode = -1;
        juce::StringArray messages, cache, tracker;
        juce::String excludeList;
    };

    ScanOutcome scanWithJobs (const juce::String& jobs, const juce::File& folder)
    {
        qvtest::TemporaryDataFolder data;
        const auto run = qvtest::runCli ({ "--jobs", jobs, folder.getFullPathName() });
        EXPECT_TRUE (run.finished);

        const auto dataFile = [&] (const char* name) { return data.getDataFolder().getChildFile (name); };

        ScanOutcome outcome;
        outcome.exitCode = run.exitCode;
        outcome.messages = messagesOf (run.outputLines);
        outcome.cache = cacheEntries (dataFile (DataFileNames::pluginCache));
        outcome.tracker = trackerEntries (dataFile (DataFileNames::fileTracker));
        outcome.excludeList = contentOf (dataFile (DataFileNames::excludeList));

        for (auto& message : outcome.messages)
            message = message.replace (data.getDataFolder().getFullPathName(), "<data>");

        return outcome;
    }

    /** Waits until no process has the text in its command line. */
    bool noProcessRuns (const juce::String& commandLinePart, int timeoutMs)
    {
        return qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (commandLinePart).isEmpty(); },
                                  timeoutMs);
    }
}

class ParallelScan : public clitest::CommandLineTest
{
protected:
    juce::File marker() const { return dataFile (DataFileNames::loadingMarker); }

    /** Copies of one fixture under numbered names ("Slow1.so", ...), in a folder of their own. */
    juce::StringArray copiesOf (const char* fixture, const juce::String& stem, int count, const juce::String& folderName)
    {
        const auto folder = plugins.getFile().getChildFile (folderName);
        folder.createDirectory();
        const juce::File original (fixture);
        juce::StringArray paths;

        for (int i = 1; i <= count; ++i)
            paths.add (qvtest::copyFixture (fixture, folder, stem + juce::String (i) + original.getFileExtension())
                           .getFullPathName());

        return paths;
    }

    /** Reads the crash marker every few milliseconds for as long as the process runs. */
    juce::Array<juce::StringArray> watchMarkerUntilExit (qvtest::CliProcess& cli, int timeoutMs)
    {
        juce::Array<juce::StringArray> seen;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end && ! cli.waitForExit (5))
        {
            const auto lines = readLoadingMarkerLines (marker());

            if (! lines.isEmpty() && (seen.isEmpty() || seen.getLast() != lines))
                seen.add (lines);
        }

        return seen;
    }
};

TEST_F (ParallelScan, LeavesTheStateOfAOneAtATimeScanAndLogsEachFilesLinesTogether)
{
    const auto folder = folderWith ("mixed", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_SHELL_VST, QV_FIXTURE_SEGFAULT_VST,
                                               QV_FIXTURE_ABORT_VST, QV_FIXTURE_NO_ENTRY_VST, QV_FIXTURE_JUNK_VST,
                                               QV_FIXTURE_EMPTY_VST, QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_THREE_CLASS_VST3,
                                               QV_FIXTURE_ODD_NAME_VST3, QV_FIXTURE_SEGFAULT_VST3, QV_FIXTURE_TEXT_VST3 });

    const auto one = scanWithJobs ("1", folder);
    const auto four = scanWithJobs ("4", folder);

    EXPECT_EQ (one.exitCode, 0);
    EXPECT_EQ (four.exitCode, 0);
    EXPECT_GE (one.cache.size(), 6) << joined (one.messages);
    EXPECT_GE (one.tracker.size(), 5) << joined (one.messages);
    EXPECT_EQ (joined (four.cache), joined (one.cache));
    EXPECT_EQ (joined (four.tracker), joined (one.tracker));
    EXPECT_EQ (four.excludeList, one.excludeList);
    EXPECT_NE (one.excludeList, "(none)") << "the fixtures without a plug-in are excluded";

    // The same lines in the same order: results are taken over in the order the files started.
    EXPECT_EQ (joined (four.messages), joined (one.messages));

    // A file's report from its child comes right before the engine's line about the file.
    for (int i = 0; i + 1 < four.messages.size(); ++i)
    {
        const auto& message = four.messages[i];

        if (message.startsWith ("Scanner process crashed"))
        {
            EXPECT_TRUE (four.messages[i + 1].endsWith (message.fromFirstOccurrenceOf ("): ", false, false)))
                << joined (four.messages);
        }
    }
}

TEST_F (ParallelScan, AScannerKilledMidScanHasItsFilesInFlightScannedAloneNextTimeAndExcludesNone)
{
    const qvtest::ScopedEnvironmentVariable slowLoad ("QV_FIXTURE_SLOW_MS", juce::String ("1500"));
    const auto inFlight = copiesOf (QV_FIXTURE_SLOW_VST, "Slow", 3, "slow");
    const auto folder = juce::File (inFlight[0]).getParentDirectory();

    {
        qvtest::CliProcess cli ({ "--jobs", "3", folder.getFullPathName() });
        ASSERT_TRUE (qvtest::pumpUntil ([&] { return readLoadingMarkerLines (marker()).size() == 3; }, 10000))
            << "the marker never named all three files in flight";
        EXPECT_EQ (sorted (readLoadingMarkerLines (marker())), sorted (inFlight));

        cli.sendSignal (SIGKILL);
        ASSERT_TRUE (cli.waitForExit (5000));
    }

    ASSERT_TRUE (noProcessRuns (folder.getFullPathName(), 5000)) << "children outlived the killed scanner";

    // Files that were not in flight, and a shell that is always scanned alone: in whatever
    // order the folder lists them, two of the three others follow each other.
    const auto others = copiesOf (QV_FIXTURE_SLOW_VST, "Later", 3, "slow");
    const auto shell = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "WaveShell-Slow.so").getFullPathName();

    // The old marker is gone by the time the scan reports its start.
    qvtest::CliProcess cli ({ "--jobs", "3", folder.getFullPathName() });
    ASSERT_TRUE (cli.waitForOutputLine ("=== Starting plugin scan ===", 10000));
    const auto markers = watchMarkerUntilExit (cli, 60000);
    ASSERT_EQ (cli.getExitCode(), 0) << cli.getOutput();

    // Each file named by the old marker, and the shell, was loading with nothing beside it.
    for (auto& lines : markers)
    {
        for (auto& path : lines)
        {
            if (inFlight.contains (path) || path == shell)
            {
                EXPECT_EQ (lines.size(), 1) << joined (lines);
            }
        }
    }

    EXPECT_TRUE (std::any_of (markers.begin(), markers.end(), [] (auto& lines) { return lines.size() > 1; }))
        << "the other files never ran side by side";

    const auto messages = messagesOf (cli.getOutputLines());

    for (auto& path : inFlight)
    {
        EXPECT_TRUE (messages.contains ("Scanning alone first (loading when the previous session ended): " + path))
            << joined (messages);
        for (auto& other : others)
            EXPECT_LT (messages.indexOf ("Scanned: " + path), messages.indexOf ("Scanned: " + other)) << joined (messages);
    }

    for (auto& message : messages)
        EXPECT_FALSE (message.startsWith ("Detected crashed plugin") || message.startsWith ("Added to exclude list"))
            << message;

    EXPECT_TRUE (messages.contains ("New plugins found: 7")) << joined (messages);
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).exists());
}

TEST_F (ParallelScan, CtrlCEndsEveryChildInFlightAndKeepsNothingOfTheirFiles)
{
    const auto hanging = copiesOf (QV_FIXTURE_HANG_VST, "Hang", 3, "hang");
    const auto folder = juce::File (hanging[0]).getParentDirectory();

    qvtest::CliProcess cli ({ "--jobs", "3", folder.getFullPathName() });
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return readLoadingMarkerLines (marker()).size() == 3; }, 10000))
        << "the three hanging files were not in flight together";

    cli.sendSignal (SIGINT);
    ASSERT_TRUE (cli.waitForExit (5000));
    EXPECT_EQ (cli.getExitCode(), 130);
    EXPECT_TRUE (noProcessRuns (folder.getFullPathName(), 3000));

    const auto messages = messagesOf (cli.getOutputLines());
    EXPECT_EQ (messages[messages.size() - 1], "Scan stopped by user. Found 0 new plugins.") << joined (messages);

    // Beyond the search folder itself, no line names anything in it.
    for (auto& message : messages)
        EXPECT_FALSE (message.contains (folder.getFullPathName() + "/")) << message;

    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).exists());
    EXPECT_FALSE (marker().exists());
}
