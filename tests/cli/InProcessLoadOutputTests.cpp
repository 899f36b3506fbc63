// A shell is scanned in the scanner's own process, where JUCE's format logs its steps as it
// loads the shell ("Attempting to load VST: ..."). What the command line prints stays its own:
// its stamped log on standard output, and nothing of JUCE's on standard error.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/TestSupport.h"

using clitest::joined;
using clitest::messagesOf;

class InProcessLoadOutput : public clitest::CommandLineTest
{
};

TEST_F (InProcessLoadOutput, AScanThatLoadsAShellHerePrintsOnlyItsOwnStampedLines)
{
    const auto folder = folderWith ("shell", { QV_FIXTURE_TRIVIAL_VST });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);
    const auto shell = qvtest::copyFixture (QV_FIXTURE_SHELL_VST, folder, "WaveShell-Fixture.so").getFullPathName();

    const auto run = qvtest::runCli (juce::StringArray { folder.getFullPathName() });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0) << run.output;

    // Every line of standard output has its stamp, or messagesOf fails the test.
    const auto messages = messagesOf (run.outputLines);
    EXPECT_TRUE (messages.contains ("Scanning WaveShell in-process: WaveShell-Fixture.so")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Scanned: " + shell)) << joined (messages);
    EXPECT_TRUE (messages.contains ("Scanned: " + trivial)) << joined (messages);
    EXPECT_TRUE (messages.contains ("New plugins found: 4")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Failed: 0")) << joined (messages);

    // Standard error is no terminal here, so the command line itself writes nothing to it.
    EXPECT_EQ (run.errorOutput, "");
}
