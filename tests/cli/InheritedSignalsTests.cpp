// The command-line scanner started by a parent that left its signal state behind (ignored
// signals, a blocked mask), as hosts, launchers and service managers do: the scan must find
// what a clean shell's finds.
#include "CliProcess.h"
#include "CommandLineTest.h"

#include <csignal>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    juce::String signalList (std::initializer_list<int> signals)
    {
        juce::StringArray numbers;

        for (auto s : signals)
            numbers.add (juce::String (s));

        return numbers.isEmpty() ? "-" : numbers.joinIntoString (",");
    }

    /** The log without times and without what differs from run to run. */
    juce::StringArray comparable (const juce::StringArray& lines, const juce::File& dataFolder)
    {
        juce::StringArray messages;

        for (auto& message : messagesOf (lines))
            messages.add (message.replace (dataFolder.getFullPathName(), "<data>"));

        return messages;
    }
} // namespace

class InheritedSignals : public clitest::CommandLineTest
{
protected:
    struct Run
    {
        int exitCode = -1;
        juce::StringArray messages;
    };

    Run scanWith (std::initializer_list<int> ignored, std::initializer_list<int> blocked, const juce::File& folder)
    {
        data.getDataFolder().deleteRecursively();

        qvtest::CliProcessOptions options;
        options.launcher = { QV_SIGNAL_STATE_LAUNCHER, signalList (ignored), signalList (blocked) };

        const auto run = qvtest::runCli ({ "--jobs", "2", folder.getFullPathName() }, 90000, options);
        EXPECT_TRUE (run.finished);
        return { run.exitCode, comparable (run.outputLines, data.getDataFolder()) };
    }
};

TEST_F (InheritedSignals, AScanFindsWhatACleanShellsFindsWhateverSignalsTheParentIgnoredOrBlocked)
{
    const auto folder = folderWith ("mixed", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_SEGFAULT_VST, QV_FIXTURE_ABORT_VST,
                                               QV_FIXTURE_NO_ENTRY_VST, QV_FIXTURE_TRIVIAL_VST3 });
    const auto clean = scanWith ({}, {}, folder);
    ASSERT_EQ (clean.exitCode, 0);
    ASSERT_TRUE (clean.messages.contains ("Failed: 2")) << joined (clean.messages);

    const int kinds[] = { SIGCHLD, SIGPIPE, SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM,   SIGUSR1, SIGUSR2, SIGSEGV,
                          SIGABRT, SIGBUS,  SIGTTOU, SIGTTIN, SIGTSTP, SIGXFSZ, SIGVTALRM, SIGPROF, SIGWINCH };

    for (auto kind : kinds)
    {
        for (bool ignore : { true, false })
        {
            SCOPED_TRACE (juce::String (ignore ? "ignored: " : "blocked: ") + juce::String (strsignal (kind)));
            const auto run = ignore ? scanWith ({ kind }, {}, folder) : scanWith ({}, { kind }, folder);
            EXPECT_EQ (run.exitCode, 0);
            EXPECT_EQ (joined (run.messages), joined (clean.messages));
        }
    }

    SCOPED_TRACE ("all at once");
    const auto all = scanWith ({ SIGCHLD, SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGTTOU,
                                 SIGTTIN, SIGTSTP, SIGXFSZ },
                               { SIGCHLD, SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGSEGV,
                                 SIGABRT, SIGBUS, SIGTTOU, SIGTTIN, SIGTSTP, SIGXFSZ },
                               folder);
    EXPECT_EQ (all.exitCode, 0);
    EXPECT_EQ (joined (all.messages), joined (clean.messages));
}

TEST_F (InheritedSignals, AStopRequestBlockedByTheParentStillStopsAndOneItIgnoresStaysIgnored)
{
    const auto folder = folderWith ("hang", { QV_FIXTURE_HANG_VST });

    // A blocked mask is an accident of the parent: Ctrl-C still stops the scan.
    {
        qvtest::CliProcessOptions options;
        options.launcher = { QV_SIGNAL_STATE_LAUNCHER, "-", signalList ({ SIGINT, SIGTERM, SIGHUP }) };
        qvtest::CliProcess cli ({ folder.getFullPathName() }, options);
        ASSERT_TRUE (cli.waitForOutputLine ("Scanning for VST plugins...", 20000));
        cli.sendSignal (SIGINT);
        ASSERT_TRUE (cli.waitForExit (20000));
        EXPECT_EQ (cli.getExitCode(), 130) << cli.getOutput();
    }

    // An ignored one is the parent's intent (a job in the background): the scan goes on to
    // the end, where SIGTERM, which it does not ignore, stops it.
    {
        qvtest::CliProcessOptions options;
        options.launcher = { QV_SIGNAL_STATE_LAUNCHER, signalList ({ SIGINT }), "-" };
        qvtest::CliProcess cli ({ "--timeout", "3", "--retry-timeout", "0", folder.getFullPathName() }, options);
        ASSERT_TRUE (cli.waitForOutputLine ("Scanning for VST plugins...", 20000));
        cli.sendSignal (SIGINT);
        ASSERT_TRUE (cli.waitForExit (30000));
        EXPECT_EQ (cli.getExitCode(), 0) << cli.getOutput();
        EXPECT_TRUE (cli.getOutput().contains ("TIMEOUT (3s): ")) << cli.getOutput();
    }
}
