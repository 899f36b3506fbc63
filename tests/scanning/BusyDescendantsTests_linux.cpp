// What the children in flight keep busy, seen from the scanner: a child that computes counts,
// one that sleeps does not, and neither does anything outside this process's own tree.
#include "../support/TestSupport.h"
#include "platform/BusyDescendants.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    pid_t startChild (bool computes)
    {
        const auto pid = ::fork();

        if (pid == 0)
        {
            if (computes)
                for (volatile unsigned long n = 0;; n = n + 1) {}

            ::pause();
            ::_exit (0);
        }

        return pid;
    }

    void end (pid_t pid)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

TEST (BusyDescendants, AChildThatComputesCountsAndOneThatSleepsDoesNot)
{
    const auto before = countBusyDescendants();
    ASSERT_GE (before, 0) << "this kernel lists no children";

    const auto sleeper = startChild (false);
    ASSERT_GT (sleeper, 0);

    // A sleeping child is never busy: the count stays where it was.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return countBusyDescendants() <= before; }, 5000));

    const auto worker = startChild (true);
    ASSERT_GT (worker, 0);
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return countBusyDescendants() >= before + 1; }, 5000));

    end (worker);
    end (sleeper);
}
