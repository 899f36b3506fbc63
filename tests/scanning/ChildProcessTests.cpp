#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "scanning/ChildProcess.h"

TEST (ChildProcess, OutputPastTheCapIsDrainedAndCutAtALineEnd)
{
    ChildProcessLimits limits;
    limits.maxRetainedOutput = 1000;

    // About 600 kB: far more than a pipe holds, so a reader that stopped reading would leave
    // the child blocked until the time limit.
    const auto run = runChildProcess ({ "/usr/bin/seq", "1", "100000" }, limits);

    ASSERT_EQ (run.outcome, ChildProcessResult::Outcome::exited);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.outputTruncated);
    ASSERT_GT (run.output.getSize(), 0u);
    EXPECT_LE (run.output.getSize(), 1000u);

    const auto text = run.output.toString();
    EXPECT_TRUE (text.startsWith ("1\n2\n3\n"));
    EXPECT_TRUE (text.endsWithChar ('\n'));
}

TEST (ChildProcess, TimeOutEndsTheWholeProcessGroup)
{
    // A helper started by the child would otherwise outlive the scan.
    const juce::String marker ("3.14159");
    ChildProcessLimits limits;
    limits.timeoutMs = 300;

    const auto run = runChildProcess ({ "/bin/sh", "-c", "sleep " + marker + " & sleep " + marker }, limits);

    EXPECT_EQ (run.outcome, ChildProcessResult::Outcome::timedOut);
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine ("sleep " + marker).isEmpty(); }, 2000));
    EXPECT_FALSE (qvtest::hasZombieChildren());
}

TEST (ChildProcess, ExitCodesAndSignalsAreToldApart)
{
    struct Case { juce::StringArray arguments; ChildProcessResult::Outcome outcome; int code; };

    for (const auto& c : { Case { { "/bin/sh", "-c", "exit 0" }, ChildProcessResult::Outcome::exited, 0 },
                           Case { { "/bin/sh", "-c", "exit 3" }, ChildProcessResult::Outcome::exited, 3 },
                           Case { { "/bin/sh", "-c", "kill -SEGV $$" }, ChildProcessResult::Outcome::signalled, SIGSEGV },
                           Case { { "/nowhere/program" }, ChildProcessResult::Outcome::failedToStart, 0 } })
    {
        const auto run = runChildProcess (c.arguments, {});
        EXPECT_EQ (run.outcome, c.outcome) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (c.outcome == ChildProcessResult::Outcome::signalled ? run.signalNumber : run.exitCode, c.code)
            << c.arguments.joinIntoString (" ");
    }
}
