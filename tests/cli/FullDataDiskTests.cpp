// The command line on a data disk that fills up during a scan: the cache, the largest state
// file, no longer fits, while the small files still do. A file size limit on the program
// (prlimit --fsize) stands for the full disk without root: a write past it is cut short.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/TestSupport.h"

#include "state/DataFolder.h"

using clitest::joined;
using clitest::messagesOf;
using qvtest::bytesOf;

class FullDataDisk : public clitest::CommandLineTest
{
};

// The summary of the last scan is what the window's header announces: a scan whose plug-ins
// never reached the cache must not announce them, since no host can see them.
TEST_F (FullDataDisk, AScanWhoseCacheCannotBeSavedLeavesTheLastScanAsItWas)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST });
    const auto first = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (first.finished);
    ASSERT_EQ (first.exitCode, 0) << first.output;

    const auto lastScan = dataFile (DataFileNames::lastScan);
    const auto before = bytesOf (lastScan);
    ASSERT_FALSE (before.empty());
    const auto recordsBefore = dataFile (DataFileNames::scanRecords).getSize();

    // Seven more plug-ins: the cache grows past the limit, several hundred bytes a plug-in,
    // while the summary, about a hundred a plug-in, and the other state files stay under it.
    for (auto* fixture : { QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_THREE_CLASS_VST3, QV_FIXTURE_SHELL_VST })
        qvtest::copyFixture (fixture, folder);

    constexpr int limitBytes = 2048;

    // SIGXFSZ at its default, whatever this test inherited: a write that starts past the limit
    // would end the program, and the test would see that death instead of an exit code.
    qvtest::CliProcessOptions options;
    options.launcher = { "/usr/bin/env", "--default-signal=XFSZ", "/usr/bin/prlimit",
                         "--fsize=" + juce::String (limitBytes) };

    const auto run = qvtest::runCli ({ folder.getFullPathName() }, 90000, options);
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 1) << run.output << run.errorOutput;

    const auto messages = messagesOf (run.outputLines);
    EXPECT_TRUE (messages.contains ("ERROR: Failed to save plugin cache: " + dataFile (DataFileNames::pluginCache).getFullPathName()))
        << joined (messages);

    // Small files still fit, so the summary below is kept by the scan, not by the limit.
    EXPECT_GT (dataFile (DataFileNames::scanRecords).getSize(), recordsBefore) << "no state file could be written";
    EXPECT_EQ (bytesOf (lastScan), before) << "last-scan.json was replaced by a scan whose cache was not saved";
}
