#include "scanning/ChildProcess.h"

#include "scanning/ChildProcessOutput.h"

#include "platform/RunningExecutable.h"
#include "platform/ScanForkServer.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    /** Owns one descriptor and closes it on every way out. */
    class FileDescriptor final
    {
    public:
        FileDescriptor() = default;
        explicit FileDescriptor (int fdToOwn) noexcept : fd (fdToOwn) {}
        ~FileDescriptor() { close(); }

        FileDescriptor (FileDescriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
        FileDescriptor& operator= (FileDescriptor&& other) noexcept
        {
            close();
            fd = std::exchange (other.fd, -1);
            return *this;
        }

        int get() const noexcept { return fd; }
        bool isValid() const noexcept { return fd >= 0; }

        void close() noexcept
        {
            if (fd >= 0)
                ::close (fd);

            fd = -1;
        }

    private:
        int fd = -1;

        JUCE_DECLARE_NON_COPYABLE (FileDescriptor)
    };

    bool makePipe (FileDescriptor& readEnd, FileDescriptor& writeEnd)
    {
        int fds[2];

        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return false;

        readEnd = FileDescriptor (fds[0]);
        writeEnd = FileDescriptor (fds[1]);
        return true;
    }

    /** The argument vector, built before the child is made, so that the child allocates nothing. */
    struct ArgumentVector
    {
        explicit ArgumentVector (const juce::StringArray& arguments)
        {
            for (auto& a : arguments)
                storage.emplace_back (a.toStdString());

            for (auto& s : storage)
                pointers.push_back (s.data());

            pointers.push_back (nullptr);
        }

        std::vector<std::string> storage;
        std::vector<char*> pointers;
    };

    [[noreturn]] void reportExecFailureAndExit (int errorFd)
    {
        const int error = errno;
        [[maybe_unused]] auto ignored = ::write (errorFd, &error, sizeof (error));
        ::_exit (127);
    }

    /** Runs in the child, which shares our memory until exec (vfork): only system calls from
        here to exec, no allocation, no change to any variable but errno.
    */
    [[noreturn]] void execChild (const ArgumentVector& args, int devNull, int outputFd, int errorFd, pid_t parent)
    {
        ::setpgid (0, 0);

        // Dies with the thread that forked it (which waits for it), and so with this process.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        if (::getppid() != parent)
            ::_exit (127);

        // Our handlers must never run in the child, which shares our memory: every signal
        // stays blocked (the parent blocked them all) until each is back at its default.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);

        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP)
                ::sigaction (sig, &defaultAction, nullptr);

        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);

        if (::dup2 (devNull, STDIN_FILENO) < 0
            || ::dup2 (outputFd, STDOUT_FILENO) < 0
            || ::dup2 (outputFd, STDERR_FILENO) < 0
            || ::dup2 (errorFd, 3) < 0)
            reportExecFailureAndExit (errorFd);

        ::fcntl (3, F_SETFD, FD_CLOEXEC);

        // Nothing else of ours (lock files, display connections, other children's pipes)
        // may reach the plug-in's process.
        if (::syscall (SYS_close_range, 4u, ~0u, 0u) != 0)
            for (int fd = 4; fd < 65536; ++fd)
                ::close (fd);

        ::execv (args.pointers[0], args.pointers.data());
        reportExecFailureAndExit (3);
    }

    /** Drains the pipe until every write end is closed or it is told to stop. */
    class PipeReader final
    {
    public:
        PipeReader (int readFd, int stopFd, const ChildProcessLimits& limits)
            : readEnd (readFd), stopEnd (stopFd), output (limits)
        {
        }

        void run()
        {
            std::vector<char> buffer (64 * 1024);
            pollfd fds[2] = { { readEnd, POLLIN, 0 }, { stopEnd, POLLIN, 0 } };

            for (;;)
            {
                if (::poll (fds, 2, -1) < 0)
                {
                    if (errno == EINTR)
                        continue;

                    break;
                }

                if (fds[1].revents != 0)
                    break;

                if (fds[0].revents == 0)
                    continue;

                const auto numRead = ::read (readEnd, buffer.data(), buffer.size());

                if (numRead < 0 && errno == EINTR)
                    continue;

                if (numRead <= 0)
                    break;

                output.append (buffer.data(), static_cast<size_t> (numRead));
            }
        }

        void takeOutput (ChildProcessResult& result)
        {
            output.finish (result);
        }

    private:
        int readEnd, stopEnd;
        ChildProcessOutput output;
    };

    enum class WaitResult { ended, timedOut, cancelled, failed };

    /** How long a scan child asked to end gets to end what its plug-in started. */
    constexpr int reaperGraceMs = 1000;

    /** Waits for the child to end, without spinning and without reaping it: while it is a
        zombie, no other process can take its process group's number.
    */
    WaitResult waitForEnd (pid_t pid, int timeoutMs, const std::atomic<bool>* cancel)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        FileDescriptor pidFd ((int) ::syscall (SYS_pidfd_open, pid, 0));

        for (;;)
        {
            siginfo_t info {};
            const auto result = ::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT);

            if (result == 0 && info.si_pid == pid)
                return WaitResult::ended;

            // The system will not tell when the child ends (SIGCHLD ignored makes it reap
            // children on its own): not the plug-in's doing.
            if (result < 0 && errno != EINTR)
                return WaitResult::failed;

            if (cancel != nullptr && cancel->load())
                return WaitResult::cancelled;

            auto remaining = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

            if (remaining <= 0)
                return WaitResult::timedOut;

            // A cancellation is only seen between waits.
            if (cancel != nullptr)
                remaining = juce::jmin (remaining, ChildProcessLimits::cancelPollIntervalMs);

            if (pidFd.isValid())
            {
                pollfd fd { pidFd.get(), POLLIN, 0 };
                ::poll (&fd, 1, remaining);
            }
            else
            {
                // Kernels without pidfd: a short sleep keeps this cheap enough.
                ::usleep (static_cast<useconds_t> (juce::jmin (remaining, 5) * 1000));
            }
        }
    }

    /** Kills the child's process group and the child, then reaps the child. Returns its wait
        status, which is its own if it had already ended; nothing when it could not be reaped.
    */
    std::optional<int> killGroupAndReap (pid_t pid)
    {
        ::kill (-pid, SIGKILL);
        ::kill (pid, SIGKILL);

        int status = 0;

        for (;;)
        {
            if (::waitpid (pid, &status, 0) == pid)
                return status;

            if (errno != EINTR)
                return std::nullopt;
        }
    }

    bool execSucceeded (int errorReadFd)
    {
        int error = 0;

        for (;;)
        {
            const auto numRead = ::read (errorReadFd, &error, sizeof (error));

            if (numRead < 0 && errno == EINTR)
                continue;

            return numRead == 0;
        }
    }

    /** A child started as a program: ours to wait for, signal and reap. */
    struct ExecutedChild
    {
        pid_t pid;

        WaitResult waitUntilEnd (int timeoutMs, const std::atomic<bool>* cancel) { return waitForEnd (pid, timeoutMs, cancel); }
        void askToEnd() { ::kill (pid, SIGTERM); }
        std::optional<int> killAndReap() { return killGroupAndReap (pid); }
    };

    /** Reads the child's output while waiting for its end, within the limits, and ends it
        and what it started at the end, whoever its parent is.
    */
    template <typename Child>
    ChildProcessResult superviseChild (Child& child, const FileDescriptor& outputRead, const ChildProcessLimits& limits)
    {
        ChildProcessResult result;
        FileDescriptor stopRead, stopWrite;

        if (! makePipe (stopRead, stopWrite))
        {
            child.killAndReap();
            return result;
        }

        PipeReader reader (outputRead.get(), stopRead.get(), limits);
        std::promise<void> readerDone;
        auto readerFinished = readerDone.get_future();
        std::thread readerThread;

        try
        {
            readerThread = std::thread ([&reader, &readerDone]
                                        {
                                            reader.run();
                                            readerDone.set_value();
                                        });
        }
        catch (const std::system_error&)
        {
            child.killAndReap();
            return result;
        }

        const auto waitResult = child.waitUntilEnd (limits.timeoutMs, limits.cancel.get());

        // A scan child that is still running is asked to end first: it is the reaper of what its
        // plug-in started, and takes all of it down (helpers that left the process group too)
        // before it ends.
        if (waitResult == WaitResult::timedOut || waitResult == WaitResult::cancelled)
        {
            child.askToEnd();
            child.waitUntilEnd (reaperGraceMs, nullptr);
        }

        // Killed whether or not the child ended in time: whatever it started goes with it, so no
        // helper outlives the scan or keeps the pipe open for the drain grace.
        const auto status = child.killAndReap();

        if (readerFinished.wait_for (std::chrono::milliseconds (limits.drainGraceMs)) != std::future_status::ready)
        {
            const char stop = 1;
            [[maybe_unused]] auto ignored = ::write (stopWrite.get(), &stop, 1);
        }

        readerThread.join();

        if (waitResult == WaitResult::failed || ! status.has_value())
        {
            result.outcome = ChildProcessResult::Outcome::failedToWait;
            return result;
        }

        if (waitResult != WaitResult::ended)
        {
            result.outcome = waitResult == WaitResult::cancelled ? ChildProcessResult::Outcome::cancelled
                                                                 : ChildProcessResult::Outcome::timedOut;
            return result;
        }

        reader.takeOutput (result);

        if (WIFSIGNALED (*status))
        {
            result.outcome = ChildProcessResult::Outcome::signalled;
            result.signalNumber = WTERMSIG (*status);
        }
        else
        {
            result.outcome = ChildProcessResult::Outcome::exited;
            result.exitCode = WEXITSTATUS (*status);
        }

        return result;
    }

    /** The same for a child the fork server forked, which the server waits for, signals and
        reaps. One thread reads the output and the server's reports, which saves a file the
        start of a reader thread.
    */
    ChildProcessResult superviseServedChild (ForkedScanChild& child, FileDescriptor& outputRead, const ChildProcessLimits& limits)
    {
        ChildProcessResult result;
        ChildProcessOutput output (limits);
        std::vector<char> buffer (64 * 1024);

        /** How long a killed child may take to be reported before the server counts as lost. */
        constexpr int killedChildReportMs = 10000;

        enum class Stage { running, askedToEnd, killed, ended, lost };
        auto stage = Stage::running;
        auto waitResult = WaitResult::ended;
        const auto* cancel = limits.cancel.get();
        const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
        auto deadline = now() + limits.timeoutMs;
        double drainDeadline = 0;

        // Until the end is told and the output is read to its end (or the drain grace is over).
        while (stage != Stage::lost && (stage != Stage::ended || outputRead.isValid()))
        {
            if (stage == Stage::running && cancel != nullptr && cancel->load())
                deadline = 0;

            const auto current = now();

            if (stage == Stage::ended && current >= drainDeadline)
                break;

            if (stage != Stage::ended && current >= deadline)
            {
                if (stage == Stage::running)
                {
                    // A scan child that is still running is asked to end first: it is the reaper
                    // of what its plug-in started, and takes all of it down before it ends.
                    waitResult = cancel != nullptr && cancel->load() ? WaitResult::cancelled : WaitResult::timedOut;
                    child.askToEnd();
                    stage = Stage::askedToEnd;
                    deadline = current + reaperGraceMs;
                }
                else if (stage == Stage::askedToEnd)
                {
                    child.kill();
                    stage = Stage::killed;
                    deadline = current + killedChildReportMs;
                }
                else
                {
                    stage = Stage::lost;
                }

                continue;
            }

            auto remaining = (int) ((stage == Stage::ended ? drainDeadline : deadline) - current) + 1;

            if (stage == Stage::running && cancel != nullptr)
                remaining = juce::jmin (remaining, ChildProcessLimits::cancelPollIntervalMs);

            pollfd fds[2] = { { outputRead.get(), POLLIN, 0 },
                              { stage == Stage::ended ? -1 : child.getReportDescriptor(), POLLIN, 0 } };

            if (::poll (fds, 2, remaining) < 0)
            {
                if (errno == EINTR)
                    continue;

                stage = Stage::lost;
                break;
            }

            if (fds[0].revents != 0)
            {
                const auto numRead = ::read (outputRead.get(), buffer.data(), buffer.size());

                if (numRead > 0)
                    output.append (buffer.data(), static_cast<size_t> (numRead));
                else if (numRead == 0 || errno != EINTR)
                    outputRead.close();
            }

            if (fds[1].revents != 0)
            {
                const auto report = child.readReport();

                if (report == ForkedScanChild::Report::lost)
                    stage = Stage::lost;
                else if (report == ForkedScanChild::Report::ended)
                {
                    // The server killed the child's process group before it reaped the child,
                    // so no helper keeps the pipe open for long: the drain grace bounds it.
                    stage = Stage::ended;
                    drainDeadline = now() + limits.drainGraceMs;
                }
            }
        }

        if (stage == Stage::lost)
        {
            result.outcome = ChildProcessResult::Outcome::failedToWait;
            return result;
        }

        if (waitResult != WaitResult::ended)
        {
            result.outcome = waitResult == WaitResult::cancelled ? ChildProcessResult::Outcome::cancelled
                                                                 : ChildProcessResult::Outcome::timedOut;
            return result;
        }

        output.finish (result);
        const auto status = child.getStatus();

        if (WIFSIGNALED (status))
        {
            result.outcome = ChildProcessResult::Outcome::signalled;
            result.signalNumber = WTERMSIG (status);
        }
        else
        {
            result.outcome = ChildProcessResult::Outcome::exited;
            result.exitCode = WEXITSTATUS (status);
        }

        return result;
    }

    std::vector<std::string> toStdStrings (const juce::StringArray& arguments)
    {
        std::vector<std::string> strings;

        for (auto& a : arguments)
            strings.emplace_back (a.toStdString());

        return strings;
    }
}

ChildProcessResult runChildProcess (const juce::StringArray& arguments, const ChildProcessLimits& limits)
{
    ChildProcessResult result;

    if (arguments.isEmpty())
        return result;

    FileDescriptor outputRead, outputWrite, errorRead, errorWrite;
    FileDescriptor devNull (::open ("/dev/null", O_RDONLY | O_CLOEXEC));

    if (! devNull.isValid()
        || ! makePipe (outputRead, outputWrite)
        || ! makePipe (errorRead, errorWrite))
        return result;

    const ArgumentVector args (arguments);
    const auto parent = ::getpid();
    // vfork: the child borrows our memory until it execs, so the cost of starting it does not
    // grow with our own size, as fork's copy of the page tables (and the faults on every page
    // we touch while it runs) would. This thread waits meanwhile, with every signal blocked so
    // that none of our handlers can run in the child.
    sigset_t all, previous;
    sigfillset (&all);
    ::pthread_sigmask (SIG_SETMASK, &all, &previous);

    const auto pid = ::vfork();

    if (pid == 0)
        execChild (args, devNull.get(), outputWrite.get(), errorWrite.get(), parent);

    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);

    // The pipe must report its end as soon as the child's copy is gone.
    outputWrite.close();
    errorWrite.close();
    devNull.close();

    if (pid < 0)
        return result;

    ::setpgid (pid, pid);

    ExecutedChild child { pid };

    if (! execSucceeded (errorRead.get()))
    {
        child.killAndReap();
        return result;
    }

    return superviseChild (child, outputRead, limits);
}

ChildProcessResult runScanChild (const juce::StringArray& arguments, const ChildProcessLimits& limits)
{
    ChildProcessResult result;

    FileDescriptor outputRead, outputWrite;
    FileDescriptor devNull (::open ("/dev/null", O_RDONLY | O_CLOEXEC));
    std::unique_ptr<ForkedScanChild> forked;
    auto started = ForkedScanChild::StartOutcome::noServer;

    if (! arguments.isEmpty() && juce::File (arguments[0]) == getRunningExecutable())
    {
        if (! devNull.isValid() || ! makePipe (outputRead, outputWrite))
            return result;

        started = ForkedScanChild::start (toStdStrings (arguments), devNull.get(), outputWrite.get(), forked);

        // The pipe must report its end as soon as the child's copy is gone.
        outputWrite.close();
        devNull.close();
    }

    if (started == ForkedScanChild::StartOutcome::forked)
        result = superviseServedChild (*forked, outputRead, limits);
    else if (started == ForkedScanChild::StartOutcome::noServer)
        result = runChildProcess (arguments, limits);

    result.forkServerNotice = takeScanForkServerNotice();
    return result;
}
