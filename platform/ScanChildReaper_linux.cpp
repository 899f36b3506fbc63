#include "platform/ScanChildReaper.h"

#include "platform/ProcessChildren_linux.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** The parent of the process, from /proc/<pid>/stat; -1 when it cannot be read. The
        process's name comes in parentheses and may hold anything, so the fields are read from
        after the last ')'.
    */
    pid_t readParent (const char* pidText)
    {
        char path[64];
        std::snprintf (path, sizeof (path), "/proc/%s/stat", pidText);
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return -1;

        char text[1024];
        const auto numRead = ::read (fd, text, sizeof (text) - 1);
        ::close (fd);

        if (numRead <= 0)
            return -1;

        text[numRead] = 0;
        const char* afterName = std::strrchr (text, ')');
        char state = 0;
        int parent = -1;

        if (afterName == nullptr || std::sscanf (afterName + 1, " %c %d", &state, &parent) != 2)
            return -1;

        return parent;
    }

    /** Sends SIGKILL to every child of this process found by reading every process's parent;
        true when there was one. Only for a kernel that does not list children itself: its
        cost grows with the number of processes on the machine.
    */
    bool killChildrenFoundInEveryProcess()
    {
        DIR* proc = ::opendir ("/proc");

        if (proc == nullptr)
            return false;

        const auto self = ::getpid();
        bool found = false;

        while (const auto* entry = ::readdir (proc))
        {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;

            if (readParent (entry->d_name) == self)
            {
                ::kill ((pid_t) std::atol (entry->d_name), SIGKILL);
                found = true;
            }
        }

        ::closedir (proc);
        return found;
    }

    /** Sends SIGKILL to every descendant that the lists of children lead to from this
        process, children before their own children; true when there was one. Nothing is
        promised by the lists of a process that is still starting others, which is why the
        caller goes on until wait() finds no child at all. Falls back on reading every process
        where the kernel keeps no lists.
    */
    bool killDescendants()
    {
        std::vector<pid_t> found;

        if (! appendChildProcesses (::getpid(), found))
            return killChildrenFoundInEveryProcess();

        // Bounded, so that a process that starts others without end cannot keep us here: what
        // is left is found in the next round.
        constexpr size_t maxPerRound = 4096;

        for (size_t i = 0; i < found.size() && i < maxPerRound; ++i)
        {
            ::kill (found[i], SIGKILL);
            appendChildProcesses (found[i], found);
        }

        // A list read while its process was starting another may have missed it; reading
        // every process finds what the lists did not.
        return ! found.empty() || killChildrenFoundInEveryProcess();
    }

    /** True while this process has a child, ended or not: as the subreaper, every descendant
        that outlived its parent is our child, so none left means no descendant is left.
        Reaps the ended ones on the way.
    */
    bool hasChildren()
    {
        for (;;)
        {
            const auto ended = ::waitpid (-1, nullptr, WNOHANG);

            if (ended > 0)
                continue;

            return ! (ended < 0 && errno == ECHILD);
        }
    }

    /** Kills every descendant. Each killed child's own children come to us (we are their
        subreaper), so this goes on until no child is left. A load that left nothing behind
        costs one wait() here, however many processes the machine runs.
    */
    void killAllDescendants()
    {
        while (hasChildren())
        {
            killDescendants();

            if (::waitpid (-1, nullptr, 0) < 0 && errno == ECHILD)
                return;
        }
    }

    /** Ends this process as the load's process ended. */
    [[noreturn]] void endAs (int status)
    {
        if (WIFSIGNALED (status))
        {
            const int sig = WTERMSIG (status);

            // The crash was the plug-in's, and has been reported where the plug-in crashed.
            ::prctl (PR_SET_DUMPABLE, 0);
            ::signal (sig, SIG_DFL);

            sigset_t only;
            sigemptyset (&only);
            sigaddset (&only, sig);
            ::sigprocmask (SIG_UNBLOCK, &only, nullptr);
            ::raise (sig);
            ::_exit (128 + sig);
        }

        ::_exit (WIFEXITED (status) ? WEXITSTATUS (status) : 1);
    }

    [[noreturn]] void reap (pid_t load, sigset_t& awaited)
    {
        // The pipe to the scanner must end when the load and its helpers are gone, not when
        // the reaper is: our copies of the standard streams go.
        const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);

        if (devNull >= 0)
        {
            ::dup2 (devNull, STDIN_FILENO);
            ::dup2 (devNull, STDOUT_FILENO);
            ::dup2 (devNull, STDERR_FILENO);
            ::close (devNull);
        }

        int loadStatus = 0;
        bool loadEnded = false;

        while (! loadEnded)
        {
            const int sig = ::sigwaitinfo (&awaited, nullptr);

            if (sig < 0)
                continue;

            if (sig != SIGCHLD)
            {
                // The scanner gave up on the file, or died: the load goes with its helpers.
                ::kill (load, SIGKILL);
                loadStatus = 0;
                loadEnded = true;
                ::waitpid (load, &loadStatus, 0);
                break;
            }

            for (;;)
            {
                int status = 0;
                const auto ended = ::waitpid (-1, &status, WNOHANG);

                if (ended <= 0)
                    break;

                if (ended == load)
                {
                    loadStatus = status;
                    loadEnded = true;
                }
            }
        }

        killAllDescendants();
        endAs (loadStatus);
    }
}

void runScanChildUnderReaper (const MainArguments& arguments, const char* scanChildSwitch)
{
    if (! arguments.contains (scanChildSwitch))
        return;

    const auto scanner = ::getppid();

    // Orphans below us come to us rather than to init, setsid() or not.
    if (::prctl (PR_SET_CHILD_SUBREAPER, 1) != 0)
        return;

    // The scanner started us to die with it (SIGKILL); the reaper must outlive it just long
    // enough to clean up, so it asks for a signal it can wait for instead.
    sigset_t awaited, previous;
    sigemptyset (&awaited);

    for (int sig : { SIGCHLD, SIGTERM, SIGHUP, SIGINT })
        sigaddset (&awaited, sig);

    ::sigprocmask (SIG_BLOCK, &awaited, &previous);
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);

    if (::getppid() != scanner)
        ::_exit (1);

    const auto reaper = ::getpid();
    const auto load = ::fork();

    if (load < 0)
    {
        // Scans without a reaper, as it would without this system's means.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        ::prctl (PR_SET_CHILD_SUBREAPER, 0);
        ::sigprocmask (SIG_SETMASK, &previous, nullptr);
        return;
    }

    if (load == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        if (::getppid() != reaper)
            ::_exit (1);

        ::sigprocmask (SIG_SETMASK, &previous, nullptr);
        return;
    }

    reap (load, awaited);
}
