// The command-line scanner as a user runs it: the real executable, real fixture plug-ins,
// real child processes and a temporary data folder.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "scanning/DefaultSearchPaths.h"
#include "scanning/PluginScanner.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/PluginLibraryState.h"
#include "state/ScanLock.h"

#include <csignal>
#include <cstdio>
#include <limits>
#include <sched.h>
#include <sys/stat.h>
#include <mutex>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    // Two scans with different data folders print different paths for the same event. Putting one
    // fixed marker in place of the path lets their logs be compared line by line. The lines are
    // taken by value, so the caller's array stays as it is.
    juce::StringArray withDataFolderShownAs (juce::StringArray lines, const juce::File& dataFolder)
    {
        for (auto& line : lines)
            line = line.replace (dataFolder.getFullPathName(), "<data>");

        return lines;
    }

    // A count that reaches past the end gives just the lines there are, because addArray cuts it
    // down; a start below 0 is not allowed.
    juce::StringArray slice (const juce::StringArray& lines, int start, int count)
    {
        juce::StringArray part;
        part.addArray (lines, start, count);
        return part;
    }

    // The start is held at 0 for a short log: the last 5 of 3 lines start at 0 rather than -2 and
    // give all 3, so the test fails on the comparison and shows the lines.
    juce::StringArray lastOf (const juce::StringArray& lines, int count)
    {
        return slice (lines, juce::jmax (0, lines.size() - count), count);
    }

    /** The engine's log of a scan of the folders, run in this process with a data folder of
        its own (shown as "<data>"), with the command-line executable as its scan child.
    */
    juce::StringArray engineLinesFor (const juce::StringArray& folders)
    {
        qvtest::TemporaryDataFolder ownData;
        // The log callback may run on another thread than the one waiting below, so the lines are
        // guarded both when added and when read.
        std::mutex mutex;
        juce::StringArray lines;
        bool done = false;

        {
            // The engine's callbacks refer to the locals above, so those must outlive it. The
            // inner block ends the engine before the lines are read for the result.
            PluginScanner engine;
            engine.scannerExecutable = qvtest::getCommandLineExecutable();
            engine.onLog = [&] (const juce::String& line)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                lines.add (line);
            };
            engine.onComplete = [&] (int, int) { done = true; };
            engine.startScan (folders);
            // ASSERT_TRUE cannot stand here, as it returns without a value and this function has
            // one to return. After a time-out the failure is recorded and the lines so far are
            // still handed back.
            EXPECT_TRUE (qvtest::pumpUntil ([&] { return done; }, 90000));
        }

        const std::lock_guard<std::mutex> lock (mutex);
        return withDataFolderShownAs (lines, ownData.getDataFolder());
    }

    /** Waits until no process has the text in its command line. */
    bool noProcessRuns (const juce::String& commandLinePart, int timeoutMs)
    {
        // The tests pass the full path of a copied plug-in, so a process counts only if it was
        // given that very copy.
        return qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (commandLinePart).isEmpty(); },
                                  timeoutMs);
    }

    /** Waits until a process has the text in its command line. */
    bool aProcessRuns (const juce::String& commandLinePart, int timeoutMs)
    {
        return qvtest::pumpUntil ([&] { return ! qvtest::findProcessesWithCommandLine (commandLinePart).isEmpty(); },
                                  timeoutMs);
    }

    /** What a terminal shows after the given bytes: the line under the cursor, every line
        it showed before a carriage return took it back to the start, and the widest it got.
    */
    struct TerminalScreen
    {
        // Plays the bytes back as a terminal would. For "abcd", a carriage return, "xy" and the
        // erase sequence: "abcd" goes into shown, "xy" overwrites its first two characters to give
        // "xycd", and the erase cuts that to "xy". The line is then "xy" and widest is 4.
        explicit TerminalScreen (const juce::String& bytes)
        {
            for (int i = 0; i < bytes.length(); ++i)
            {
                const auto c = bytes[i];

                if (c == '\r')
                {
                    // A carriage return erases nothing, so the text is noted here, before the next
                    // characters overwrite it. Text that no carriage return follows is found only
                    // through text().
                    shown.add (text().trimEnd());
                    column = 0;
                }
                else if (c == '\n')
                {
                    lineFeeds++;
                    column = 0;
                }
                else if (c == 0x1b && bytes.substring (i, i + 3) == "\x1b[K")
                {
                    // ESC [ K erases from the cursor to the end of the line. Adding 2 here and 1
                    // in the loop's own step passes over the three characters of the sequence.
                    line.removeRange (column, line.size() - column);
                    i += 2;
                }
                else
                {
                    // The column is never beyond the end of the line: a return or line feed sets
                    // it to 0, the erase cuts the line exactly at it, and a character moves it by
                    // one. So a character either replaces one or goes right at the end.
                    if (column < line.size())
                        line.set (column, c);
                    else
                        line.add (c);

                    // The column is raised before the comparison, so widest counts the columns
                    // used: 4 after "abcd", not the index 3.
                    widest = juce::jmax (widest, ++column);
                }
            }
        }

        juce::String text() const
        {
            juce::String s;

            for (auto c : line)
                s += c;

            return s;
        }

        // One element is one column, which is why the line is kept as an array of characters that
        // can be replaced singly.
        juce::Array<juce::juce_wchar> line;
        juce::StringArray shown;
        int column = 0, widest = 0, lineFeeds = 0;
    };
}

// Adds nothing to its base; it gives the tests below their suite name and is the base of
// CommandLineStop, which adds a parameter.
class CommandLine : public clitest::CommandLineTest
{
};

TEST_F (CommandLine, ScanPrintsEachEngineLineStampedAndARescanSkipsWhatIsUnchanged)
{
    const auto folder = folderWith ("mixed", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_SEGFAULT_VST, QV_FIXTURE_NO_ENTRY_VST,
                                               QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_THREE_CLASS_VST3 });

    // One file at a time, the command line logs exactly what the window's engine does.
    const auto first = qvtest::runCli ({ "--jobs", "1", folder.getFullPathName() });
    // Without this check a time-out would show up as a confusing difference in the exit code or
    // the log. It ends the test here instead.
    ASSERT_TRUE (first.finished);
    EXPECT_EQ (first.exitCode, 0) << first.errorOutput;
    EXPECT_EQ (first.errorOutput, "") << "nothing, progress included, goes to a standard error that is a pipe";

    const auto messages = withDataFolderShownAs (messagesOf (first.outputLines), data.getDataFolder());
    // The expected log is not written out: the same folder is scanned by the engine in this
    // process, and both logs must agree in every line and in their order. That is why the command
    // line runs with one job, as several at once could report in another order.
    EXPECT_EQ (joined (messages), joined (engineLinesFor ({ folder.getFullPathName() })));
    // The five plug-ins come from three files: one in the VST file, one in the first VST3 file and
    // three in the second. The one failure is the file that crashes; the file without an entry
    // point is not counted as failed.
    EXPECT_EQ (joined (lastOf (messages, 5)), joined ({ "=== Scan complete ===", "New plugins found: 5",
                                                        "Total plugins in cache: 5", "Failed: 1",
                                                        "Output: <data>/scannedplugins.xml" }));
    EXPECT_TRUE (messages.contains ("No VST entry point: " + copied (folder, QV_FIXTURE_NO_ENTRY_VST)));
    EXPECT_TRUE (dataFile (DataFileNames::pluginCache).existsAsFile());

    const auto second = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (second.finished);
    EXPECT_EQ (second.exitCode, 0) << second.errorOutput;

    // These counts are of files, not plug-ins: the two unchanged VST3 files hold four of the five
    // cached plug-ins. The excluded one is the file without an entry point, which the first scan
    // put on the exclude list.
    const auto again = messagesOf (second.outputLines);
    EXPECT_TRUE (again.contains ("Excluded 1 plugins from VST scan")) << joined (again);
    EXPECT_TRUE (again.contains ("Skipped 1 unchanged VST plugins")) << joined (again);
    EXPECT_TRUE (again.contains ("Skipped 2 unchanged VST3 plugins")) << joined (again);

    for (auto& message : again)
        EXPECT_FALSE (message.startsWith ("Scanned: ")) << message;

    // The crashing plug-in is tried again, and fails again.
    EXPECT_EQ (joined (slice (lastOf (again, 4), 0, 3)),
               joined ({ "New plugins found: 0", "Total plugins in cache: 5", "Failed: 1" }));
}

// A plug-in file or folder whose name is not UTF-8 (unpacked from a Latin-1 archive) cannot be
// written to the cache or the tracker, nor loaded under the name JUCE would give it: every scan
// leaves it out with one line that shows its bytes, and the rest of the folder is scanned.
TEST_F (CommandLine, FilesAndFoldersWhoseNamesAreNotUtf8AreLeftOutWithOneLineEachScan)
{
    const auto folder = folderWith ("latin1", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3 });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);
    // The paths are put together as raw bytes, since a juce::String holds Unicode text and cannot
    // carry a lone byte such as e4.
    const std::string folderBytes = folder.getFullPathName().toStdString();

    // Ger<e4>t.so beside the good plug-ins, and a folder Sammlung<fc> holding a copy.
    const auto renamedCopy = [&] (const std::string& rawPath)
    {
        // The copy is made under a plain name that juce::File can handle, and std::rename then
        // gives it the raw bytes. A failing ASSERT in here leaves only the lambda, not the test.
        const auto copy = folder.getChildFile ("copy.so");
        ASSERT_TRUE (juce::File (trivial).copyFileTo (copy));
        ASSERT_EQ (std::rename (copy.getFullPathName().toRawUTF8(), rawPath.c_str()), 0) << rawPath;
    };

    renamedCopy (folderBytes + "/Ger\xe4t.so");
    ASSERT_EQ (::mkdir ((folderBytes + "/Sammlung\xfc").c_str(), 0755), 0);
    renamedCopy (folderBytes + "/Sammlung\xfc/Hall.so");

    // The folder gets a line and the Hall.so inside it gets none, because the scan does not go
    // into a folder it leaves out. The two lines stand in sorted order, to match the sorting of
    // the found lines below.
    const juce::StringArray leftOut { "Left out of the scan (name is not UTF-8): " + folder.getFullPathName() + "/Ger\\xe4t.so",
                                      "Left out of the scan (name is not UTF-8): " + folder.getFullPathName() + "/Sammlung\\xfc" };

    // The second scan must say the same as the first: the files are named again, and the two good
    // plug-ins stay in the cache.
    for (int scan = 1; scan <= 2; ++scan)
    {
        SCOPED_TRACE ("scan " + std::to_string (scan));
        const auto run = qvtest::runCli ({ folder.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.errorOutput;

        const auto messages = messagesOf (run.outputLines);
        juce::StringArray leftOutLines;

        for (auto& message : messages)
        {
            if (message.startsWith ("Left out of the scan"))
                leftOutLines.add (message);

            EXPECT_FALSE (message.containsIgnoreCase ("not valid") || message.startsWith ("Added to exclude list")
                          || message.startsWith ("Removed from cache"))
                << message;
        }

        // The order in which a folder's entries are found is not fixed, so the lines are sorted
        // before they are compared.
        leftOutLines.sort (false);
        EXPECT_EQ (leftOutLines, leftOut) << joined (messages);
        EXPECT_TRUE (messages.contains ("Failed: 0")) << joined (messages);
        EXPECT_TRUE (messages.contains ("Total plugins in cache: 2")) << joined (messages);
    }

    // A file left out for its name must not end up on the exclude list. As nothing else in the
    // folder belongs there either, the list is not even created.
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).exists());
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (dataFile (DataFileNames::fileTracker).loadFileAsString().toRawUTF8(),
                                                        std::numeric_limits<int>::max()));
}

TEST_F (CommandLine, ScanWhoseResultsCannotBeSavedExitsWithOne)
{
    const auto folder = folderWith ("good", { QV_FIXTURE_TRIVIAL_VST });
    const auto cache = dataFile (DataFileNames::pluginCache);
    // Creating a file below the cache's own path turns that path into a folder. As the folder is
    // not empty, a new cache file cannot be moved into its place, and saving has to fail.
    ASSERT_TRUE (cache.getChildFile ("keep").create());

    const auto run = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 1) << run.output;

    const auto messages = messagesOf (run.outputLines);
    // The scan itself still runs to its end and says so; the error line and the exit code are what
    // tell that its results were lost.
    EXPECT_TRUE (messages.contains ("ERROR: Failed to save plugin cache: " + cache.getFullPathName())) << joined (messages);
    EXPECT_TRUE (messages.contains ("=== Scan complete ===")) << joined (messages);
}

TEST_F (CommandLine, ListShowsEveryCachedPluginAsATableAndAsJson)
{
    // Before any scan there is nothing to show, and listing creates nothing.
    const auto none = qvtest::runCli ({ "--list" });
    EXPECT_EQ (none.exitCode, 0);
    EXPECT_EQ (none.outputLines.size(), 1) << none.output;
    EXPECT_EQ (juce::JSON::parse (qvtest::runCli ({ "--list", "--json" }).output).size(), 0);
    // The data folder must not exist even after two listings.
    EXPECT_FALSE (data.getDataFolder().exists());

    const auto folder = folderWith ("good", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3,
                                              QV_FIXTURE_THREE_CLASS_VST3, QV_FIXTURE_ODD_NAME_VST3 });
    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_EQ (scan.exitCode, 0) << scan.errorOutput;

    juce::KnownPluginList cache;
    // The expected rows are read from the cache file itself, so the table and the JSON are both
    // held against what the scan stored and not against each other.
    loadPluginCache (cache, dataFile (DataFileNames::pluginCache), {});
    const auto expected = cache.getTypes();
    // The four files hold 1, 1, 3 and 1 plug-ins.
    ASSERT_EQ (expected.size(), 6);

    // The table: every column starts where its title does, in every row.
    const auto table = qvtest::runCli ({ "--list" });
    EXPECT_EQ (table.exitCode, 0) << table.errorOutput;
    // One line for the titles and one for each plug-in. A name with a line feed in it would make
    // more if it were printed raw.
    ASSERT_EQ (table.outputLines.size(), expected.size() + 1) << table.output;

    const auto header = table.outputLines[0];
    const juce::StringArray titles { "Format", "Name", "Manufacturer", "Category", "In/Out", "File" };
    // Where each title starts in the header. The rows are cut at these places, so the test does
    // not depend on fixed column widths.
    std::vector<int> starts;

    for (auto& title : titles)
        starts.push_back (header.indexOf (title));

    ASSERT_EQ (starts.front(), 0) << header;

    // Each column must start at least two places after the one before, for one character and the
    // blank between. A missing title fails here too, because indexOf gives -1 for it.
    for (size_t c = 1; c < starts.size(); ++c)
        ASSERT_GT (starts[c], starts[c - 1] + 1) << header;

    juce::Array<juce::StringArray> rows;

    for (int r = 1; r < table.outputLines.size(); ++r)
    {
        const auto& line = table.outputLines[r];
        juce::StringArray cells;

        for (size_t c = 0; c < starts.size(); ++c)
        {
            // A cell runs up to the start of the next column, and the last one to the end of its
            // line, so a file path may be of any length.
            const auto end = c + 1 < starts.size() ? starts[c + 1] : line.length();
            cells.add (line.substring (starts[c], end).trim());

            if (c > 0)
            {
                // An entry that ran over its column would put one of its own characters in this
                // place and push the rest of the row out of line.
                EXPECT_EQ (line[starts[c] - 1], ' ') << "column " << titles[(int) c] << " out of line in: " << line;
            }
        }

        rows.add (cells);
    }

    for (auto& plugin : expected)
    {
        // The table shows a line feed in a name as a backslash and an n, so that a plug-in keeps
        // to one row. The JSON below is compared with the unchanged name.
        const juce::StringArray row { plugin.pluginFormatName, plugin.name.replace ("\n", "\\n"),
                                      plugin.manufacturerName, plugin.category,
                                      juce::String (plugin.numInputChannels) + "/" + juce::String (plugin.numOutputChannels),
                                      plugin.fileOrIdentifier };
        // Counting, rather than asking whether the row is there, also finds a plug-in listed
        // twice. The order of the rows is left open.
        int matches = 0;

        for (auto& r : rows)
            matches += r == row ? 1 : 0;

        EXPECT_EQ (matches, 1) << "no single row for " << row.joinIntoString (" | ") << "\n" << table.output;
    }

    // The JSON: one object per plug-in, with its texts exactly as the cache holds them.
    const auto json = qvtest::runCli ({ "--list", "--json" });
    EXPECT_EQ (json.exitCode, 0) << json.errorOutput;
    const auto parsed = juce::JSON::parse (json.output);
    ASSERT_TRUE (parsed.isArray()) << json.output;
    EXPECT_EQ (parsed.size(), expected.size());

    for (auto& plugin : expected)
    {
        int matches = 0;

        for (auto& object : *parsed.getArray())
        {
            // A text such as "2" would convert to the same number, so isInt() is what makes sure
            // that the channel counts are written as JSON numbers.
            matches += object["format"].toString() == plugin.pluginFormatName
                    && object["name"].toString() == plugin.name
                    && object["manufacturer"].toString() == plugin.manufacturerName
                    && object["category"].toString() == plugin.category
                    && object["numInputs"].isInt() && (int) object["numInputs"] == plugin.numInputChannels
                    && object["numOutputs"].isInt() && (int) object["numOutputs"] == plugin.numOutputChannels
                    && object["file"].toString() == plugin.fileOrIdentifier;
        }

        EXPECT_EQ (matches, 1) << "no single object for " << plugin.name << "\n" << json.output;
    }
}

struct StopRequest
{
    int signalNumber;
    // 128 plus the signal's number, as shells report it: 2 for SIGINT gives 130, 15 for SIGTERM
    // gives 143 and 1 for SIGHUP gives 129. The scanner exits with it by itself; a death by the
    // signal would show as a negative code in CliProcess.
    int exitCode;
    const char* name;
};

// GoogleTest finds this function by the type of its argument, so it has to stay in the same
// namespace as StopRequest. Without it a failing test would show the parameter as raw bytes.
void PrintTo (const StopRequest& request, std::ostream* out)
{
    *out << request.name;
}

// Joins the fixture with its parameter, so that the test below runs once for each signal, with a
// fresh fixture every time.
class CommandLineStop : public CommandLine, public ::testing::WithParamInterface<StopRequest>
{
};

TEST_P (CommandLineStop, EndsAHangingScanWithTheStopReportAndLeavesNothingBehind)
{
    const auto folder = folderWith ("hang", { QV_FIXTURE_HANG_VST });
    const auto hang = copied (folder, QV_FIXTURE_HANG_VST);

    qvtest::CliProcess cli (juce::StringArray { folder.getFullPathName() });
    ASSERT_TRUE (cli.hasStarted());

    // The log reaches the pipe as it happens, long before the scan ends.
    ASSERT_TRUE (cli.waitForOutputLine ("Scanning for VST plugins...", 30000)) << cli.getOutput();
    // The signal has to arrive while the plug-in hangs in its load. Sent on the log line alone, it
    // could come before the child exists and test something easier.
    ASSERT_TRUE (aProcessRuns (hang, 30000)) << "the hanging plug-in's child never started\n" << cli.getOutput();

    cli.sendSignal (GetParam().signalNumber);
    ASSERT_TRUE (cli.waitForExit (30000));
    EXPECT_EQ (cli.getExitCode(), GetParam().exitCode) << cli.getErrorOutput();

    const auto messages = messagesOf (cli.getOutputLines());
    // The stop report must be the very end of the log, so the usual counts of a finished scan may
    // not follow it.
    EXPECT_EQ (joined (lastOf (messages, 2)), joined ({ "Stop requested...", "Scan stopped by user. Found 0 new plugins." }));

    for (auto& message : messages)
        EXPECT_FALSE (message.contains (hang)) << "the stopped file was reported: " << message;

    EXPECT_TRUE (noProcessRuns (hang, 10000)) << "the plug-in's child outlived the scanner";
    // The stop must leave no trace that blames the plug-in it interrupted: no name in the loading
    // marker, no entry on the exclude list, and no cache file, as nothing was found.
    EXPECT_EQ (readLoadingMarker (dataFile (DataFileNames::loadingMarker)), "");
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).exists());
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).exists());
    EXPECT_EQ (cli.getErrorOutput(), "");
}

// The last argument names each case after its signal. GoogleTest takes only letters, digits and
// underscores there, so a new row needs a name of that kind.
INSTANTIATE_TEST_SUITE_P (Signals, CommandLineStop,
                          ::testing::Values (StopRequest { SIGINT, 130, "SIGINT" }, StopRequest { SIGTERM, 143, "SIGTERM" },
                                             StopRequest { SIGHUP, 129, "SIGHUP" }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (CommandLine, CtrlCWhileAPluginLoadsInTheScannerItselfStopsAsSoonAsTheLoadReturns)
{
    // A shell is loaded in the scanner's own process, on the thread that would see Ctrl-C.
    qvtest::ScopedEnvironmentVariable slow ("QV_FIXTURE_SLOW_MS", juce::String (2000));
    const auto folder = folderWith ("shell", {});
    const auto shell = qvtest::copyFixture (QV_FIXTURE_SLOW_VST, folder, "WaveShell-Slow.so").getFullPathName();

    // The child's environment is copied from the test's when it is spawned, so the variable that
    // slows the load has to be set before this line.
    qvtest::CliProcess cli ({ "--jobs", "1", folder.getFullPathName() });
    // No child process carries the plug-in's path here, so the loading marker is what tells that
    // the load has begun. The signal then falls into the two seconds that it takes.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return readLoadingMarker (dataFile (DataFileNames::loadingMarker)) == shell; }, 20000));
    cli.sendSignal (SIGINT);
    ASSERT_TRUE (cli.waitForExit (30000));

    EXPECT_EQ (cli.getExitCode(), 130) << cli.getOutput();
    const auto messages = messagesOf (cli.getOutputLines());
    EXPECT_EQ (joined (lastOf (messages, 2)), joined ({ "Stop requested...", "Scan stopped by user. Found 0 new plugins." }));
    // The scan must end between the two formats: the load under way is let finish, and the VST3
    // part does not begin.
    EXPECT_FALSE (messages.contains ("Scanning for VST3 plugins...")) << joined (messages);
    EXPECT_FALSE (dataFile (DataFileNames::pluginCache).exists());
}

// A helper that a plug-in started, and that left its process group, ends with the scan even
// when the scanner itself is killed with SIGKILL and can clean nothing up.
TEST_F (CommandLine, WhatAPluginStartedEndsWhenTheScannerIsKilled)
{
    // Both variables reach the plug-in through the scanner's environment and have to stay set
    // until the scanner has started, hence the named objects that live to the end of the test.
    const auto folder = folderWith ("helper", { QV_FIXTURE_HELPER_KEEPS_PIPE_VST });
    const auto path = copied (folder, QV_FIXTURE_HELPER_KEEPS_PIPE_VST);
    const qvtest::ScopedEnvironmentVariable leaves ("QV_FIXTURE_HELPER_LEAVES_GROUP", juce::String ("1"));
    const qvtest::ScopedEnvironmentVariable hangs ("QV_FIXTURE_HELPER_THEN_HANG", juce::String ("1"));

    qvtest::CliProcess cli (juce::StringArray { folder.getFullPathName() });

    // The reaper, the hanging load and its helper all carry the file's path.
    ASSERT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).size() >= 3; }, 30000))
        << qvtest::findProcessesWithCommandLine (path).size();

    cli.sendSignal (SIGKILL);
    // waitForExit also waits for the end of both output streams, so a surviving process that had
    // inherited one of them would already make this time out.
    ASSERT_TRUE (cli.waitForExit (10000));
    // The processes may take a moment to go after the scanner has died, so the test looks again
    // for up to five seconds instead of once.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, 5000))
        << qvtest::findProcessesWithCommandLine (path).size() << " processes live on";
}

TEST_F (CommandLine, ASecondInterruptEndsTheProcessAtOnce)
{
    const auto folder = folderWith ("hang", { QV_FIXTURE_HANG_VST });
    const auto hang = copied (folder, QV_FIXTURE_HANG_VST);

    qvtest::CliProcess cli (juce::StringArray { folder.getFullPathName() });
    ASSERT_TRUE (aProcessRuns (hang, 30000)) << "the hanging plug-in's child never started\n" << cli.getOutput();

    // After the stop report the process still waits a while for the busy file; the second
    // Ctrl-C does not.
    cli.sendSignal (SIGINT);
    // The second signal must wait until the first has been handled: two SIGINTs pending at the
    // same time are delivered as one, and the scanner would see a single Ctrl-C.
    ASSERT_TRUE (cli.waitForOutputLine ("Stop requested...", 10000));
    cli.sendSignal (SIGINT);

    ASSERT_TRUE (cli.waitForExit (30000));
    EXPECT_EQ (cli.getExitCode(), 130);
    // The exit code is 130 for one interrupt and for two, so this message is what shows that the
    // second one took effect.
    EXPECT_TRUE (cli.getErrorOutput().contains ("stopped at once")) << cli.getErrorOutput();
    EXPECT_TRUE (noProcessRuns (hang, 10000)) << "the plug-in's child outlived the scanner";
    EXPECT_EQ (readLoadingMarker (dataFile (DataFileNames::loadingMarker)), "");
}

TEST_F (CommandLine, WhenTheReaderOfTheLogGoesAwayTheScanStopsAsOnCtrlC)
{
    const auto folder = folderWith ("hang", { QV_FIXTURE_HANG_VST });
    const auto hang = copied (folder, QV_FIXTURE_HANG_VST);

    qvtest::CliProcessOptions readerGone;
    readerGone.outputReaderGone = true;
    qvtest::CliProcess cli (juce::StringArray { folder.getFullPathName() }, readerGone);

    ASSERT_TRUE (cli.waitForExit (30000));
    // 141 is 128 plus 13, the number of SIGPIPE. It is positive, so the scanner noticed the failed
    // write and ended in order; had the signal killed it, CliProcess would give -13.
    EXPECT_EQ (cli.getExitCode(), 141) << cli.getErrorOutput();
    EXPECT_EQ (cli.getErrorOutput(), "");
    // The log is lost in this test, so what is left to check is the exit code, the processes and
    // the marker.
    EXPECT_TRUE (noProcessRuns (hang, 10000)) << "the plug-in's child outlived the scanner";
    EXPECT_EQ (readLoadingMarker (dataFile (DataFileNames::loadingMarker)), "");
}

TEST_F (CommandLine, UsageErrorsExitWithTwoAndScanNothing)
{
    const auto folder = folderWith ("good", { QV_FIXTURE_TRIVIAL_VST });
    const auto path = folder.getFullPathName();
    const auto missing = plugins.getFile().getChildFile ("missing").getFullPathName();
    const auto file = copied (folder, QV_FIXTURE_TRIVIAL_VST);

    const struct
    {
        juce::StringArray arguments;
        juce::String message;
    } cases[] = {
        { { "--frob" }, "unknown option '--frob'" },
        { { path, "-x" }, "unknown option '-x'" },
        { { path, missing }, "no such folder '" + missing + "'" },
        { { file }, "not a folder '" + file + "'" },
        { { "" }, "empty folder name" },
        { { "--json" }, "--json only goes with --list" },
        { { "--list", path }, "--list takes no folders" },
        { { "--forget" }, "--forget needs the files to take off the exclude list" },
        { { "--excluded", "--rescan" }, "--list, --excluded, --forget and --rescan go one at a time" },
    };

    for (auto& c : cases)
    {
        const auto run = qvtest::runCli (c.arguments);
        const auto what = c.arguments.joinIntoString (" ");

        EXPECT_EQ (run.exitCode, 2) << what;
        EXPECT_EQ (run.output, "") << what;

        const auto errorLines = juce::StringArray::fromLines (run.errorOutput.trimEnd());
        EXPECT_EQ (errorLines[0], "qv-host-plugin-scanner-cli: " + c.message) << what;
        EXPECT_EQ (errorLines[1], "Usage: qv-host-plugin-scanner-cli [--rescan] [--formats LIST] [--jobs N] [--timeout S] [--retry-timeout S] [FOLDER...]") << what;
        EXPECT_FALSE (data.getDataFolder().exists()) << what << ": the data folder was touched";
    }
}

TEST_F (CommandLine, VersionAndHelpPrintAndTouchNothing)
{
    const auto version = qvtest::runCli ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_EQ (version.output, "QV Host Plugin Scanner 1.0.0\n");

    for (auto option : { "--help", "-h" })
    {
        const auto help = qvtest::runCli ({ option, "--frob" });
        EXPECT_EQ (help.exitCode, 0) << option;
        EXPECT_TRUE (help.output.contains ("Usage: qv-host-plugin-scanner-cli [--rescan] [--formats LIST] [--jobs N] [--timeout S] [--retry-timeout S] [FOLDER...]")) << help.output;
        EXPECT_TRUE (help.output.contains ("--forget")) << help.output;
        EXPECT_TRUE (help.output.contains (data.getDataFolder().getFullPathName())) << "the help names the data folder";
        EXPECT_EQ (help.errorOutput, "");
    }

    EXPECT_FALSE (data.getDataFolder().exists());
}

// The default number of files at once counts the processors the program may run on, not the
// machine's: started on one processor (as taskset or a container's cpuset leaves it), it says 1.
TEST_F (CommandLine, TheDefaultJobsCountOnlyTheProcessorsTheProgramMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    ASSERT_EQ (sched_getaffinity (0, sizeof (allowed), &allowed), 0);
    size_t first = 0;

    while (first < CPU_SETSIZE && ! CPU_ISSET (first, &allowed))
        ++first;

    ASSERT_LT (first, (size_t) CPU_SETSIZE);

    qvtest::CliProcessOptions onOneProcessor;
    onOneProcessor.launcher = { "/usr/bin/taskset", "--cpu-list", juce::String ((juce::uint64) first) };
    const auto help = qvtest::runCli ({ "--help" }, 90000, onOneProcessor);
    EXPECT_EQ (help.exitCode, 0) << help.errorOutput;
    EXPECT_TRUE (help.output.contains ("processors: here 2)")) << help.output;
}

TEST_F (CommandLine, WithoutFoldersItScansTheDefaultSearchFolders)
{
    qvtest::CliProcess cli (juce::StringArray {});
    // This line comes after the list of search paths, so once it is there the test has what it
    // needs and can stop the scan. The machine's real plug-ins need not all be loaded.
    ASSERT_TRUE (cli.waitForOutputLine ("Already known plugins: ", 30000)) << cli.getOutput();
    cli.sendSignal (SIGINT);
    ASSERT_TRUE (cli.waitForExit (60000));

    // Either it was stopped, or the default folders held nothing that took long.
    EXPECT_TRUE (cli.getExitCode() == 130 || cli.getExitCode() == 0) << cli.getExitCode();

    const auto messages = messagesOf (cli.getOutputLines());
    const auto start = messages.indexOf ("Search paths:");
    const auto end = messages.indexOf ("Already known plugins: 0");
    ASSERT_GE (start, 0);
    ASSERT_GT (end, start);

    juce::StringArray expected;

    // The test asks the same function as the scanner, in an environment that differs only in the
    // display variables, so the two lists agree on any machine.
    for (auto& path : getDefaultSearchPaths())
        expected.add ("  " + path);

    // Takes the lines strictly between the two markers. With the first at 2 and the second at 6,
    // that is 3 lines from index 3 on.
    EXPECT_EQ (joined (slice (messages, start + 1, end - start - 1)), joined (expected));
}

namespace
{
    /** The plug-ins an installed Debian package puts straight into the folder: its .so files
        and .vst3 bundles there, as dpkg lists them.
    */
    juce::StringArray pluginsOfPackage (const juce::String& package, const juce::String& folder)
    {
        // If the package is not installed there are no paths on standard output and the result is
        // empty, which the caller has to check where it matters.
        const auto listing = qvtest::runProcess ({ "/usr/bin/dpkg-query", "--listfiles", package });
        juce::StringArray plugins;

        for (auto& path : juce::StringArray::fromLines (listing.stdOut))
        {
            // dpkg can mix remarks, such as those on diverted files, into the list; only lines
            // with an absolute path are files.
            if (! path.startsWith ("/"))
                continue;

            const juce::File file (path);

            // A .vst3 bundle is a folder, and dpkg also lists the library inside it. Asking for
            // the direct parent keeps the bundle and drops what lies within.
            if (file.getParentDirectory().getFullPathName() == folder && file.hasFileExtension (".so;.vst3"))
                plugins.add (path);
        }

        return plugins;
    }
}

TEST_F (CommandLine, DefaultScanFindsWhatDebianPackagesInstallInTheMachineWideFolders)
{
    // As on a machine whose user never set them.
    const qvtest::ScopedEnvironmentVariable vstPath ("VST_PATH", std::nullopt);
    const qvtest::ScopedEnvironmentVariable lxvstPath ("LXVST_PATH", std::nullopt);

    const auto dragonfly = pluginsOfPackage ("dragonfly-reverb-vst", "/usr/lib/lxvst");
    ASSERT_FALSE (dragonfly.isEmpty()) << "dragonfly-reverb-vst is not installed (scripts/bootstrap.sh installs it)";

    juce::StringArray expected (dragonfly);

    for (auto* folder : { "/usr/lib/vst", "/usr/lib/vst3" })
        expected.addArray (pluginsOfPackage ("zam-plugins", folder));

    // This scans all the default folders of the machine, so it gets 170 seconds in place of the
    // usual 90.
    const auto run = qvtest::runCli ({}, 170000);
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0) << run.errorOutput;

    juce::KnownPluginList cache;
    loadPluginCache (cache, dataFile (DataFileNames::pluginCache), {});
    juce::StringArray cached;

    // A file that holds several plug-ins has several entries in the cache but counts once here.
    for (auto& type : cache.getTypes())
        cached.addIfNotAlreadyThere (type.fileOrIdentifier);

    juce::StringArray missing;

    // The check goes one way only: every expected file must be in the cache, but other plug-ins
    // installed on the machine may be there too.
    for (auto& plugin : expected)
        if (! cached.contains (plugin))
            missing.add (plugin);

    EXPECT_TRUE (missing.isEmpty()) << "not in the cache: " << joined (missing) << "\n\nthe scan's log:\n" << run.output;
}

TEST_F (CommandLine, OnATerminalTheProgressLineIsRedrawnInPlaceAndClearedAtTheEnd)
{
    // A folder name long enough that the paths must be shortened to fit 60 columns.
    const auto folder = folderWith ("a-folder-with-a-name-long-enough-to-be-shortened-on-a-narrow-terminal",
                                    { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_THREE_CLASS_VST3 });

    qvtest::CliProcessOptions onTerminal;
    onTerminal.terminalColumns = 60;
    qvtest::CliProcess cli (juce::StringArray { folder.getFullPathName() }, onTerminal);
    ASSERT_TRUE (cli.waitForExit (90000));
    EXPECT_EQ (cli.getExitCode(), 0);

    const auto messages = messagesOf (cli.getOutputLines());
    EXPECT_TRUE (messages.contains ("New plugins found: 5")) << joined (messages);
    EXPECT_FALSE (cli.getOutput().containsAnyOf ("\r\x1b")) << "progress bytes in the log";

    const TerminalScreen screen (cli.getErrorOutput());
    EXPECT_EQ (screen.text().trim(), "") << "the progress line was left on the terminal";
    EXPECT_EQ (screen.lineFeeds, 0) << "the progress took more than one line";
    EXPECT_LE (screen.widest, 59) << "the progress line wrapped";

    auto shownStartingWith = [&] (const juce::String& start)
    {
        juce::StringArray found;

        for (auto& line : screen.shown)
            if (line.startsWith (start))
                found.add (line);

        return found;
    };

    const auto vst = shownStartingWith ("VST 1/1 ");
    const auto vst3 = shownStartingWith ("VST3 2/2 ");
    ASSERT_FALSE (vst.isEmpty()) << screen.shown.joinIntoString ("\n");
    ASSERT_FALSE (vst3.isEmpty()) << screen.shown.joinIntoString ("\n");
    EXPECT_TRUE (vst[0].endsWith ("/Trivial.so")) << vst[0];
    EXPECT_TRUE (vst3[0].contains ("...") && vst3[0].endsWith (".vst3")) << vst3[0];

    // A terminal that cannot move the cursor gets no progress line at all.
    onTerminal.terminalType = "dumb";
    qvtest::CliProcess dumb (juce::StringArray { "--rescan", folder.getFullPathName() }, onTerminal);
    ASSERT_TRUE (dumb.waitForExit (90000));
    EXPECT_EQ (dumb.getExitCode(), 0);
    EXPECT_EQ (dumb.getErrorOutput(), "");
}

//==============================================================================
// A plug-in whose library the system loader refuses (a library it needs is not installed, a
// symbol is unresolved) is a broken installation, not a file without plug-ins: it fails with
// the loader's own words and stays off the exclude list, so that it loads once it is mended.
TEST_F (CommandLine, PluginWhoseLibraryCannotBeOpenedFailsWithTheLoadersWordsAndLoadsOnceMended)
{
    const auto folder = folderWith ("unloadable", { QV_FIXTURE_MISSING_DEPENDENCY_VST, QV_FIXTURE_UNRESOLVED_SYMBOL_VST });
    const auto missing = copied (folder, QV_FIXTURE_MISSING_DEPENDENCY_VST);
    const auto unresolved = copied (folder, QV_FIXTURE_UNRESOLVED_SYMBOL_VST);

    const auto first = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (first.finished);
    // Plug-ins that fail do not make the scan fail: it exits with 0 although both files could not
    // be loaded.
    EXPECT_EQ (first.exitCode, 0) << first.errorOutput;

    const auto messages = messagesOf (first.outputLines);

    // Each file must give two lines, the loader's reason and the failure. The last item is made a
    // juce::String by hand because all the items of a braced list must have one type for the loop
    // to accept it.
    for (const auto& line : { "Library could not be opened (QvFixtureDependency.so.1: cannot open shared object file: "
                              "No such file or directory): " + missing,
                              "Library could not be opened (" + unresolved + ": undefined symbol: qvFixtureNowhere): "
                                  + unresolved,
                              "FAILED: " + missing,
                              "FAILED: " + unresolved,
                              juce::String ("Failed: 2") })
        EXPECT_TRUE (messages.contains (line)) << line << "\n" << joined (messages);

    for (auto& message : messages)
        EXPECT_FALSE (message.startsWith ("Added to exclude list: ")) << message;

    // An entry on the list would keep the next scan from trying the file again, and the mended
    // plug-in would stay missing.
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).exists());

    // The library appears beside the plug-in, where the plug-in looks for it; neither file
    // changed, and the next scan loads the one that can load now.
    qvtest::copyFixture (QV_FIXTURE_DEPENDENCY_LIBRARY, folder);

    const auto second = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (second.finished);
    EXPECT_EQ (second.exitCode, 0) << second.errorOutput;

    const auto again = messagesOf (second.outputLines);
    EXPECT_TRUE (again.contains ("Scanned: " + missing)) << joined (again);
    EXPECT_TRUE (again.contains ("FAILED: " + unresolved)) << joined (again);
    // The last four lines are the three counts and the line with the output path. The slice drops
    // that fourth line, whose path differs from run to run.
    EXPECT_EQ (joined (slice (lastOf (again, 4), 0, 3)),
               joined ({ "New plugins found: 1", "Total plugins in cache: 1", "Failed: 1" }));

    juce::KnownPluginList cache;
    loadPluginCache (cache, dataFile (DataFileNames::pluginCache), {});
    ASSERT_EQ (cache.getNumTypes(), 1);
    EXPECT_EQ (cache.getTypes()[0].fileOrIdentifier, missing);
    EXPECT_EQ (cache.getTypes()[0].name, "MissingDependency");
}

//==============================================================================
// The exclude list and the tracker in the user's hands: --excluded shows the list, --forget
// gives a file another chance without touching the owner's other lines, and --rescan loads
// every file again.
TEST_F (CommandLine, ForgetGivesAnExcludedFileAnotherChanceAndKeepsTheRestOfTheList)
{
    const auto folder = folderWith ("mixed", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST, QV_FIXTURE_EXIT_VST });
    const auto noEntry = copied (folder, QV_FIXTURE_NO_ENTRY_VST);
    const auto exits = copied (folder, QV_FIXTURE_EXIT_VST);

    // This scan puts two files on the exclude list, the one without an entry point and the one
    // that exits, and caches the third.
    ASSERT_EQ (qvtest::runCli ({ folder.getFullPathName() }).exitCode, 0);

    // The owner's comment and an entry of their own go around the two the scan added.
    const auto excludeFile = dataFile (DataFileNames::excludeList);
    const auto written = excludeFile.loadFileAsString();
    ASSERT_TRUE (written.contains (noEntry) && written.contains (exits)) << written;
    // The null pointer for the line endings makes JUCE write the text as it is. The first line
    // ends in CR LF and the others in LF, so the test can see whether --forget leaves such a mix
    // alone.
    ASSERT_TRUE (excludeFile.replaceWithText ("# mine, keep it\r\n" + written + "\n/opt/vst/Broken.so\n", false, false, nullptr));

    const auto listed = qvtest::runCli ({ "--excluded" });
    EXPECT_EQ (listed.exitCode, 0) << listed.errorOutput;
    // The comment and the empty line that now stand in the file must not be listed; the owner's
    // own entry must, in its place after the other two.
    auto expectedList = juce::StringArray::fromLines (written.trim());
    expectedList.add ("/opt/vst/Broken.so");
    EXPECT_EQ (listed.outputLines, expectedList);

    const auto forgot = qvtest::runCli ({ "--forget", noEntry });
    EXPECT_EQ (forgot.exitCode, 0) << forgot.errorOutput;
    EXPECT_EQ (forgot.output, "Forgot " + noEntry + ": the next scan loads it again\n");
    // The expected text is the old file with exactly one line cut out, so a changed line ending, a
    // lost comment or a new order would all fail.
    EXPECT_EQ (excludeFile.loadFileAsString(),
               ("# mine, keep it\r\n" + written + "\n/opt/vst/Broken.so\n").replace (noEntry + "\n", ""));

    // The same command a second time finds nothing to take off, and says so with exit code 1.
    const auto notListed = qvtest::runCli ({ "--forget", noEntry });
    EXPECT_EQ (notListed.exitCode, 1);
    EXPECT_EQ (notListed.errorOutput, noEntry + " is not on the exclude list\n");

    // The next ordinary scan reads the forgotten file again, and still leaves the other out.
    const auto again = messagesOf (qvtest::runCli ({ folder.getFullPathName() }).outputLines);
    EXPECT_TRUE (again.contains ("No VST entry point: " + noEntry)) << joined (again);
    EXPECT_TRUE (again.contains ("Excluded 1 plugins from VST scan")) << joined (again);
}

// A line the user puts on the exclude list is the user's, however the scanner's own line for
// the file went before it: once --forget or the window has taken that line off or put the
// user's on, no record may still claim the line for the scanner, or the next scan after the
// file changes would take the line off and load the plug-in the user keeps out.
TEST_F (CommandLine, ALineTheUserPutsBackAfterTheScannersOwnNeverLapses)
{
    const auto excludeFile = dataFile (DataFileNames::excludeList);
    const auto writeLine = [&] (const juce::String& path) { ASSERT_TRUE (excludeFile.appendText (path + "\n", false, false, nullptr)); };
    const auto takeLineOff = [&] (const juce::String& path)
    {
        ASSERT_TRUE (excludeFile.replaceWithText (excludeFile.loadFileAsString().replace (path + "\n", ""), false, false,
                                                  nullptr));
    };
    const auto forget = [&] (const juce::String& path)
    {
        const auto run = qvtest::runCli ({ "--forget", path });
        EXPECT_EQ (run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ (run.errorOutput, "");
    };
    const auto inTheWindow = [&] (auto action, const juce::String& path)
    {
        ScanLock lock (data.getDataFolder());
        ASSERT_EQ (lock.tryToAcquire(), ScanLock::Result::acquired);
        EXPECT_TRUE (action (data.getDataFolder(), juce::StringArray (path), {}));
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::String& path, const juce::String& other)> userActs;
    };

    const Case cases[] = {
        { "--forget, then the line written back by hand",
          [&] (const juce::String& path, const juce::String&)
          {
              forget (path);
              writeLine (path);
          } },
        { "the line taken off by hand while --forget takes another file's, then written back",
          [&] (const juce::String& path, const juce::String& other)
          {
              takeLineOff (path);
              forget (other);
              writeLine (path);
          } },
        { "--forget, then the window's Exclude",
          [&] (const juce::String& path, const juce::String&)
          {
              forget (path);
              inTheWindow (PluginLibraryState::excludeFiles, path);
          } },
        { "the window's forget, then the line written back by hand",
          [&] (const juce::String& path, const juce::String&)
          {
              inTheWindow (PluginLibraryState::forgetFiles, path);
              writeLine (path);
          } },
        { "the window's Exclude of a file the scanner had excluded",
          [&] (const juce::String& path, const juce::String&) { inTheWindow (PluginLibraryState::excludeFiles, path); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        data.getDataFolder().deleteRecursively();
        plugins.getFile().deleteRecursively();
        const auto folder = folderWith ("kept-out", {});
        const auto plugin = qvtest::copyFixture (QV_FIXTURE_EXIT_VST, folder, "Plugin.so");
        const auto path = plugin.getFullPathName();
        const auto other = qvtest::copyFixture (QV_FIXTURE_EXIT_VST, folder, "Other.so").getFullPathName();

        // Loaded, it describes no plug-in: the scanner excludes it, until it changes.
        const auto first = messagesOf (qvtest::runCli ({ folder.getFullPathName() }).outputLines);
        ASSERT_TRUE (first.contains ("Added to exclude list: " + path)) << joined (first);
        ASSERT_TRUE (first.contains ("Added to exclude list: " + other)) << joined (first);

        c.userActs (path, other);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (excludeFile.loadFileAsString().contains (path + "\n"));

        // The plug-in is updated to one that loads: the user's line keeps it out all the same.
        qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Plugin.so");
        ASSERT_TRUE (plugin.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)));
        const auto changed = messagesOf (qvtest::runCli ({ folder.getFullPathName() }).outputLines);

        EXPECT_FALSE (changed.contains ("Changed since it was excluded, scanning again: " + path)) << joined (changed);
        EXPECT_FALSE (changed.contains ("Scanned: " + path)) << joined (changed);
        EXPECT_TRUE (excludeFile.loadFileAsString().contains (path + "\n"));

        std::vector<PluginLibraryRow> rows;

        for (auto& row : PluginLibraryState::read (data.getDataFolder()))
            if (row.file == path)
                rows.push_back (row);

        ASSERT_EQ (rows.size(), 1u) << "the file's plug-in was cached";
        EXPECT_EQ (rows[0].status, "Excluded (by you)");
    }
}

TEST_F (CommandLine, RescanLoadsEveryFileAgainButNotTheExcludedOnes)
{
    const auto folder = folderWith ("good", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_NO_ENTRY_VST });
    // This first scan fills the cache and the tracker, without which the second would load
    // everything anyway and prove nothing.
    ASSERT_EQ (qvtest::runCli ({ folder.getFullPathName() }).exitCode, 0);

    const auto rescan = qvtest::runCli ({ "--rescan", folder.getFullPathName() });
    EXPECT_EQ (rescan.exitCode, 0) << rescan.errorOutput;

    // Each file loaded reports its outcome; one that finds what the cache already held is
    // scanned all the same.
    const auto messages = messagesOf (rescan.outputLines);
    // A file that is loaded reports one of these two lines, and a file passed over reports
    // neither, so they show whether it was read again.
    const auto wasLoaded = [&] (const juce::String& file, const juce::String& format)
    {
        return messages.contains ("Scanned: " + file)
            || messages.contains ("Skipped (not a valid " + format + " plugin): " + file);
    };

    EXPECT_TRUE (messages.contains ("Scanned: " + copied (folder, QV_FIXTURE_TRIVIAL_VST))) << joined (messages);

    EXPECT_TRUE (wasLoaded (copied (folder, QV_FIXTURE_TRIVIAL_VST), "VST")) << joined (messages);
    EXPECT_TRUE (wasLoaded (copied (folder, QV_FIXTURE_TRIVIAL_VST3), "VST3")) << joined (messages);
    // A rescan forgets what is unchanged but not what is excluded; --forget is the way to get such
    // a file back.
    EXPECT_FALSE (wasLoaded (copied (folder, QV_FIXTURE_NO_ENTRY_VST), "VST")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST scan")) << joined (messages);

    // Both parts of the text are needed: "Skipped (not a valid" also starts with "Skipped " and
    // would be the outcome of a real load.
    for (auto& message : messages)
        EXPECT_FALSE (message.startsWith ("Skipped ") && message.contains ("unchanged")) << message;
}

//==============================================================================
// Files that cannot load here are said to be so, without loading them: a library built for
// another processor is reported once and left alone, a library without an entry point goes on
// the exclude list, and --list --json names both beside the plug-ins.
TEST_F (CommandLine, FilesThatCannotLoadHereAreNamedOnceAndNeverLoaded)
{
    const auto folder = folderWith ("mixed", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST, QV_FIXTURE_SEGFAULT_VST });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);
    const auto noEntry = copied (folder, QV_FIXTURE_NO_ENTRY_VST);
    const auto crashing = copied (folder, QV_FIXTURE_SEGFAULT_VST);

    // The good plug-in as a 32-bit x86 build would start: the same file with a 32-bit header.
    const auto old = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Old32.so");
    {
        // FileOutputStream opens an existing file without emptying it and starts at its end, so
        // setPosition is needed to overwrite bytes within the header and leave the rest alone.
        juce::FileOutputStream out (old);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (4);
        out.writeByte (1);  // ELFCLASS32
        // The two bytes at 0x12 of an ELF header name the processor. writeShort writes the low
        // byte first, as an x86 file has it.
        out.setPosition (0x12);
        out.writeShort (3); // EM_386
    }
    const auto incompatible = old.getFullPathName();

    const auto first = messagesOf (qvtest::runCli ({ "--jobs", "1", folder.getFullPathName() }).outputLines);
    EXPECT_TRUE (first.contains ("Incompatible (32-bit x86): " + incompatible)) << joined (first);
    EXPECT_TRUE (first.contains ("No VST entry point: " + noEntry)) << joined (first);
    EXPECT_TRUE (first.contains ("Added to exclude list: " + noEntry)) << joined (first);
    EXPECT_FALSE (first.contains ("Added to exclude list: " + incompatible)) << joined (first);
    EXPECT_TRUE (first.contains ("Scanned: " + trivial)) << joined (first);

    // Only the crash is a failure.
    EXPECT_TRUE (first.contains ("FAILED: " + crashing)) << joined (first);
    // Four files were looked at and only one counts as failed; the other two that gave no plug-in
    // have outcomes of their own.
    EXPECT_TRUE (first.contains ("Failed: 1")) << joined (first);

    for (auto& file : { noEntry, incompatible })
    {
        EXPECT_FALSE (first.contains ("FAILED: " + file)) << joined (first);
        EXPECT_FALSE (first.contains ("Skipped (not a valid VST plugin): " + file)) << joined (first);
    }

    // The file ends in a line feed, so empty strings are removed before the comparison. What is
    // left must be the file without an entry point alone.
    auto excluded = juce::StringArray::fromLines (dataFile (DataFileNames::excludeList).loadFileAsString());
    excluded.removeEmptyStrings();
    EXPECT_EQ (excluded, juce::StringArray (noEntry));

    // The listing for scripts: the plug-in as before, then each file the cache holds nothing of.
    const auto listed = qvtest::runCli ({ "--list", "--json" });
    EXPECT_EQ (listed.exitCode, 0) << listed.errorOutput;
    const auto parsed = juce::JSON::parse (listed.output);
    ASSERT_TRUE (parsed.isArray()) << listed.output;
    // One object for the cached plug-in and one for each of the three files that gave none.
    ASSERT_EQ (parsed.size(), 4) << listed.output;

    EXPECT_EQ (parsed[0]["file"].toString(), trivial);
    EXPECT_EQ (parsed[0]["name"].toString(), "Trivial");
    EXPECT_EQ (parsed[0]["status"].toString(), "new");

    const struct { const char* status; juce::String file; juce::String reason; } uncached[] = {
        { "failed",       crashing,     "crashed, signal 11" },
        { "excluded",     noEntry,      "no VST entry point" },
        { "incompatible", incompatible, "32-bit x86" },
    };

    for (const auto& expected : uncached)
    {
        int matches = 0;

        // An object for such a file has a status and a reason but no name at all, which is how a
        // script can tell it from a plug-in.
        for (auto& object : *parsed.getArray())
            matches += object["status"].toString() == expected.status && object["file"].toString() == expected.file
                       && object["reason"].toString() == expected.reason && ! object.hasProperty ("name");

        EXPECT_EQ (matches, 1) << expected.status << " " << expected.file << "\n" << listed.output;
    }

    // Unchanged, the incompatible file is passed over without a word.
    const auto second = messagesOf (qvtest::runCli ({ folder.getFullPathName() }).outputLines);

    // The first scan has reported the file, and as long as it stays the same no line of any kind
    // may mention it.
    for (auto& message : second)
        EXPECT_FALSE (message.contains (incompatible)) << message;

    EXPECT_TRUE (second.contains ("Excluded 1 plugins from VST scan")) << joined (second);
    // The crashing file is tried again on each scan, so it fails again, while the excluded and the
    // incompatible file are not tried.
    EXPECT_TRUE (second.contains ("Failed: 1")) << joined (second);

    // Once it changes it is read again, and said to be so again.
    {
        juce::FileOutputStream out (old);
        ASSERT_TRUE (out.openedOk());
        // The stream starts at the end of the file, so this adds one byte there. The file counts
        // as changed, but its header still says 32-bit x86, and the next scan must give the same
        // verdict.
        out.writeByte (0);
    }

    const auto changed = messagesOf (qvtest::runCli ({ folder.getFullPathName() }).outputLines);
    EXPECT_TRUE (changed.contains ("Incompatible (32-bit x86): " + incompatible)) << joined (changed);
}
