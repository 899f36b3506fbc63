/*
 * Runs real system programs through runChildProcess and checks the result it returns: the outcome,
 * the exit code or signal, and the output kept under the given limits. Each test fills a
 * ChildProcessLimits or passes the defaults, makes the call, which returns once the run is over,
 * and then reads the result. Small shell scripts provoke the awkward cases, such as helpers left
 * in the background, NUL bytes, endless lines and death by signal.
 */
#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "scanning/ChildProcess.h"

#include <string_view>
#include <thread>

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

    // The cap would fall in the middle of a number, so the text must start with the first lines
    // and still end at a newline: the head of the output is kept, not its tail.
    const auto text = run.output.toString();
    EXPECT_TRUE (text.startsWith ("1\n2\n3\n"));
    EXPECT_TRUE (text.endsWithChar ('\n'));
}

TEST (ChildProcess, WhatTheChildStartedEndsWithIt)
{
    struct Case { const char* script; int timeoutMs, cancelAfterMs; ChildProcessResult::Outcome outcome; };

    // The helper holds the pipe open; the marker tells it from other tests' processes.
    for (const auto& c : { Case { "sleep 3.14159 & sleep 3.14159", 300, 0, ChildProcessResult::Outcome::timedOut },
                           Case { "sleep 7.2459 & exit 0", 8000, 0, ChildProcessResult::Outcome::exited },
                           Case { "sleep 4.6692 & sleep 4.6692", 8000, 200, ChildProcessResult::Outcome::cancelled } })
    {
        // Takes the text in front of the first " &", so "sleep 7.2459 & exit 0" gives "sleep
        // 7.2459", the command line to look for afterwards.
        const juce::String helper = juce::String (c.script).upToFirstOccurrenceOf (" &", false, false);
        ChildProcessLimits limits;
        limits.timeoutMs = c.timeoutMs;

        auto cancel = std::make_shared<std::atomic<bool>> (false);
        std::thread canceller;

        if (c.cancelAfterMs > 0)
        {
            limits.cancel = cancel;
            // The thread reads c and cancel by reference, so it has to be joined before this pass
            // of the loop ends. Destroying a thread that is still joinable would also terminate
            // the test program.
            canceller = std::thread ([&] { juce::Thread::sleep (c.cancelAfterMs); cancel->store (true); });
        }

        const auto run = runChildProcess ({ "/bin/sh", "-c", c.script }, limits);

        if (canceller.joinable())
            canceller.join();

        EXPECT_EQ (run.outcome, c.outcome) << c.script;
        EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (helper).isEmpty(); }, 2000))
            << c.script;
        EXPECT_FALSE (qvtest::hasZombieChildren());
    }
}

TEST (ChildProcess, LineMarkerKeepsOnlyTheLinesHoldingIt)
{
    using namespace std::string_view_literals;

    // The expected text is a string_view with its own length, because one case holds a NUL that
    // would end a plain C string.
    struct Case { const char* what; const char* script; size_t maxLineLength, maxRetained; std::string_view kept; bool truncated; };

    // With a line limit of 8, "<R 34567" just fits and "<R 345678" is dropped. Length counts from
    // the last marker, so "<R ok" survives behind 100000 zero bytes. With a cap of 15, two lines
    // of 7 bytes make 14 and the third would make 21, so it is left out and the output counts as
    // truncated. Dropped noise does not set that flag.
    for (const auto& c : {
             Case { "marked lines from their last marker",
                    "printf 'noise\\n<R a/>\\n\\n x <R y <R b/>\\r\\n<Rc/>\\nend <R last'",
                    100, 1000, "<R a/>\n<R b/>\r\n<Rc/>\n<R last\n"sv, false },
             Case { "NUL bytes are bytes",
                    "printf 'a\\000<R a\\000/>\\n\\000\\n'",
                    100, 1000, "<R a\0/>\n"sv, false },
             Case { "parts longer than the line limit",
                    "printf '<R 34567\\n<R 345678\\n'; head -c 100000 /dev/zero; printf '<R ok\\n'",
                    8, 1000, "<R 34567\n<R ok\n"sv, false },
             Case { "noise far past the cap",
                    "head -c 40000000 /dev/zero; yes | head -n 20000000; echo '<R ok/>'",
                    100, 1000, "<R ok/>\n"sv, false },
             Case { "marked lines past the cap",
                    "printf '<R 1/>\\n<R 2/>\\n<R 3/>\\n'",
                    100, 15, "<R 1/>\n<R 2/>\n"sv, true } })
    {
        ChildProcessLimits limits;
        limits.lineMarker = "<R";
        limits.maxLineLength = c.maxLineLength;
        limits.maxRetainedOutput = c.maxRetained;

        const auto run = runChildProcess ({ "/bin/sh", "-c", c.script }, limits);

        ASSERT_EQ (run.outcome, ChildProcessResult::Outcome::exited) << c.what;
        EXPECT_EQ (run.output, juce::MemoryBlock (c.kept.data(), c.kept.size())) << c.what << ": " << run.output.toString();
        EXPECT_EQ (run.outputTruncated, c.truncated) << c.what;
    }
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
        // The code column holds a signal number for the signalled case and an exit code otherwise;
        // a program that never started is expected to report 0.
        EXPECT_EQ (c.outcome == ChildProcessResult::Outcome::signalled ? run.signalNumber : run.exitCode, c.code)
            << c.arguments.joinIntoString (" ");
    }
}
