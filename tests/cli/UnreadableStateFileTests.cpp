// State files that no bytes may turn against the scanner: each one here once crashed, hung or
// blocked every command. A damaged cache, tracker, records file or summary is moved aside by
// the next scan and only reported by the listings; the exclude list and the crash marker,
// which keep plug-ins from being loaded, stop every scan instead while they cannot be read.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/TestSupport.h"

#include "state/DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    std::string repeated (const std::string& s, int n)
    {
        std::string text;

        for (int i = 0; i < n; ++i)
            text += s;

        return text;
    }

    /** Nested deep enough to overflow a parser that recurses, behind a single-quoted string
        that held a '"' to fool a bracket counter.
    */
    std::string deepJson()
    {
        return "['\"'," + repeated ("[", 200000) + repeated ("]", 200000) + ",'\"']";
    }

    /** What a path is made into before the scan. */
    enum class Kind
    {
        bytes,   ///< a regular file of the given bytes
        fifo,    ///< a FIFO nobody writes to
        endless, ///< a link to /dev/zero
        huge     ///< a sparse file larger than any state file may be
    };

    void make (const juce::File& file, Kind kind, const std::string& bytes = {})
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto path = file.getFullPathName().toRawUTF8();

        switch (kind)
        {
            case Kind::bytes:
                ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
                break;
            case Kind::fifo:
                ASSERT_EQ (::mkfifo (path, 0600), 0);
                break;
            case Kind::endless:
                ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));
                break;
            case Kind::huge:
            {
                const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ASSERT_GE (fd, 0);
                EXPECT_EQ (::ftruncate (fd, (off_t) 300 << 20), 0);
                ::close (fd);
                break;
            }
        }
    }

    const char* describe (Kind kind)
    {
        switch (kind)
        {
            case Kind::bytes:   return "bytes";
            case Kind::fifo:    return "FIFO";
            case Kind::endless: return "link to /dev/zero";
            case Kind::huge:    return "300 MB";
        }

        return "";
    }

    /** The time a command gets here: far more than it needs, and less than the test's own
        limit, so a command that blocks fails the test instead of hanging it.
    */
    constexpr int commandTimeoutMs = 40000;
} // namespace

class UnreadableStateFiles : public clitest::CommandLineTest
{
};

TEST_F (UnreadableStateFiles, ADamagedFileIsMovedAsideByTheNextScanAndOnlyReportedByTheListing)
{
    const struct
    {
        const char* name;
        const char* what;
        Kind kind;
        std::string bytes;
    } cases[] = {
        { DataFileNames::fileTracker, "scan file tracker", Kind::bytes, deepJson() },
        { DataFileNames::fileTracker, "scan file tracker", Kind::bytes,
          "[{\"path\": \"/x.so\", \"modTime\": " + repeated ("9", 400) + ", \"fileSize\": 1}]" },
        { DataFileNames::fileTracker, "scan file tracker", Kind::fifo, {} },
        { DataFileNames::fileTracker, "scan file tracker", Kind::endless, {} },
        { DataFileNames::scanRecords, "scan records", Kind::bytes, deepJson() + "\n" },
        { DataFileNames::scanRecords, "scan records", Kind::fifo, {} },
        { DataFileNames::lastScan, "last scan summary", Kind::bytes, deepJson() },
        { DataFileNames::lastScan, "last scan summary", Kind::huge, {} },
        { DataFileNames::pluginCache, "plugin cache", Kind::bytes, "<!DOCTYPE a <><!-- >>" + repeated ("<a>", 200000) },
        { DataFileNames::pluginCache, "plugin cache", Kind::fifo, {} },
        { DataFileNames::pluginCache, "plugin cache", Kind::endless, {} },
    };

    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST });

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.name) + " as " + describe (c.kind);
        SCOPED_TRACE (what);
        qvtest::TemporaryDataFolder fresh;
        const auto file = getDataFile (c.name);
        make (file, c.kind, c.bytes);
        ASSERT_FALSE (HasFatalFailure());

        // The listing that reads the file says it cannot, and leaves it where it is. The
        // tracker is a scan's business only.
        if (c.name != DataFileNames::fileTracker)
        {
            const auto list = qvtest::runCli ({ "--list", "--json" }, commandTimeoutMs);
            ASSERT_TRUE (list.finished) << "--list --json never ended";
            EXPECT_EQ (list.exitCode, 1);
            EXPECT_EQ (list.errorOutput, "Damaged " + juce::String (c.what) + " not read: " + file.getFullPathName() + "\n");
            EXPECT_EQ (list.output, "");
            EXPECT_TRUE (file.exists() || file.isSymbolicLink());
        }

        const auto scan = qvtest::runCli ({ folder.getFullPathName() }, commandTimeoutMs);
        ASSERT_TRUE (scan.finished) << "the scan never ended";
        EXPECT_EQ (scan.exitCode, 0) << scan.output << scan.errorOutput;

        const auto messages = messagesOf (scan.outputLines);
        const auto movedAside = std::count_if (messages.begin(), messages.end(), [&] (const juce::String& m)
        {
            return m.startsWith ("Damaged " + juce::String (c.what) + " moved aside: " + file.getFullPathName() + " -> ");
        });
        EXPECT_EQ (movedAside, 1) << joined (messages);
        EXPECT_TRUE (messages.contains ("New plugins found: 1")) << joined (messages);

        // What the scan wrote in its place is a file of its own that the next command reads.
        EXPECT_EQ (qvtest::runCli ({ "--list", "--json" }, commandTimeoutMs).exitCode, 0);
    }
}

TEST_F (UnreadableStateFiles, AnUnreadableExcludeListOrCrashMarkerStopsEveryScanAndStaysWhereItIs)
{
    const struct
    {
        const char* name;
        const char* what;
        Kind kind;
        const char* problem;
    } cases[] = {
        { DataFileNames::excludeList, "exclude list", Kind::fifo, "is not a regular file" },
        { DataFileNames::excludeList, "exclude list", Kind::endless, "is not a regular file" },
        { DataFileNames::excludeList, "exclude list", Kind::huge, "is larger than 256 MB" },
        { DataFileNames::loadingMarker, "crash marker", Kind::fifo, "is not a regular file" },
        { DataFileNames::loadingMarker, "crash marker", Kind::huge, "is larger than 256 MB" },
    };

    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST });

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.name) + " as " + describe (c.kind);
        SCOPED_TRACE (what);
        qvtest::TemporaryDataFolder fresh;
        const auto file = getDataFile (c.name);
        make (file, c.kind);
        ASSERT_FALSE (HasFatalFailure());

        const auto scan = qvtest::runCli ({ folder.getFullPathName() }, commandTimeoutMs);
        ASSERT_TRUE (scan.finished) << "the scan never ended";
        EXPECT_EQ (scan.exitCode, 1);
        EXPECT_EQ (messagesOf (scan.outputLines),
                   juce::StringArray ("ERROR: The " + juce::String (c.what) + " " + file.getFullPathName() + " " + c.problem
                                      + ": no plug-in is scanned until it can be read"));
        EXPECT_FALSE (getDataFile (DataFileNames::pluginCache).exists()) << "a plug-in was scanned";
        EXPECT_TRUE (file.exists() || file.isSymbolicLink()) << "it was moved";
        EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged-*").isEmpty());

        if (c.name == DataFileNames::excludeList)
        {
            const auto listed = qvtest::runCli ({ "--excluded" }, commandTimeoutMs);
            ASSERT_TRUE (listed.finished) << "--excluded never ended";
            EXPECT_EQ (listed.exitCode, 1);
            EXPECT_EQ (listed.errorOutput, "ERROR: The exclude list " + file.getFullPathName() + " " + c.problem + "\n");
        }
    }
}

// Well-formed XML that JUCE 7's parser reads for ever: a cache that holds no plug-in.
TEST_F (UnreadableStateFiles, AWellFormedCacheThatJucesParserNeverFinishesHoldsNoPlugin)
{
    const auto cache = getDataFile (DataFileNames::pluginCache);
    make (cache, Kind::bytes, "<KNOWNPLUGINS><?x?>b</KNOWNPLUGINS>");
    ASSERT_FALSE (HasFatalFailure());

    const auto list = qvtest::runCli ({ "--list" }, commandTimeoutMs);
    ASSERT_TRUE (list.finished) << "--list never ended";
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_EQ (list.errorOutput, "No plug-ins in the cache " + cache.getFullPathName() + "\n");

    const auto scan = qvtest::runCli ({ folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST }).getFullPathName() }, commandTimeoutMs);
    ASSERT_TRUE (scan.finished) << "the scan never ended";
    EXPECT_EQ (scan.exitCode, 0);
    EXPECT_TRUE (messagesOf (scan.outputLines).contains ("New plugins found: 1")) << scan.output;
}

// A folder in the place of a state file reads as no file to its loader, so the listings
// printed an empty list and exited with 0, as if the data folder held nothing. Root reads
// through permissions, but not through a folder.
TEST_F (UnreadableStateFiles, TheListingsReportAFolderInThePlaceOfAFileTheyListAndExitWithOne)
{
    const struct
    {
        const char* name;
        const char* what;
        juce::StringArray command;
    } cases[] = {
        { DataFileNames::pluginCache, "plugin cache", { "--list" } },
        { DataFileNames::pluginCache, "plugin cache", { "--list", "--json" } },
        { DataFileNames::excludeList, "exclude list", { "--excluded" } },
        { DataFileNames::excludeList, "exclude list", { "--list", "--json" } },
        { DataFileNames::scanRecords, "scan records", { "--list", "--json" } },
        { DataFileNames::lastScan, "last scan summary", { "--list", "--json" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " as a folder, " + c.command.joinIntoString (" "));
        qvtest::TemporaryDataFolder fresh;
        const auto file = getDataFile (c.name);
        ASSERT_TRUE (file.createDirectory());

        const auto run = qvtest::runCli (c.command, commandTimeoutMs);
        ASSERT_TRUE (run.finished) << "never ended";
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.errorOutput, "ERROR: The " + juce::String (c.what) + " " + file.getFullPathName()
                                        + " is not a regular file\n");
        EXPECT_EQ (run.output, "");
        EXPECT_TRUE (file.isDirectory());
    }
}

TEST_F (UnreadableStateFiles, TheListingsReportAFileTheyMayNotReadAndExitWithOne)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading";

    const struct
    {
        const char* name;
        juce::StringArray command;
        const char* expectedError; ///< <file> stands for the file's path
    } cases[] = {
        { DataFileNames::pluginCache, { "--list" }, "Damaged plugin cache not read: <file>" },
        { DataFileNames::excludeList, { "--excluded" }, "ERROR: The exclude list <file> cannot be read" },
        { DataFileNames::scanRecords, { "--list", "--json" }, "Damaged scan records not read: <file>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " unreadable, " + c.command.joinIntoString (" "));
        qvtest::TemporaryDataFolder fresh;
        const auto file = getDataFile (c.name);
        make (file, Kind::bytes, "/usr/lib/vst/Kept.so\n");
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

        const auto run = qvtest::runCli (c.command, commandTimeoutMs);
        ASSERT_TRUE (run.finished) << "never ended";
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.errorOutput, juce::String (c.expectedError).replace ("<file>", file.getFullPathName()) + "\n");
        EXPECT_EQ (run.output, "");
    }
}
