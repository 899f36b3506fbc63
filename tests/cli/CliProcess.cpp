/*
 * Runs the command-line scanner as a child process and collects its two output streams while the
 * test goes on. The constructor sets up the descriptors, arguments, environment and signal state,
 * spawns the child and starts a reader thread, which appends to two buffers under a mutex until
 * both streams end. The waiting methods poll from the test's thread: for a line of output, or for
 * the child's exit and then the reader's end. The destructor kills a child that has not been
 * reaped, wakes the reader through the stop pipe and joins it before the pipe is closed. runCli
 * goes through this whole cycle in one call.
 */
#include "CliProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvtest
{
    juce::File getCommandLineExecutable()
    {
        return juce::File (QV_CLI_EXECUTABLE);
    }

    namespace
    {
        // Builds the null-terminated char* array that posix_spawn takes. The pointers lead into
        // storage, so an array from get() holds only until the next add(), which may move the
        // strings.
        struct CStrings
        {
            void add (const std::string& s) { storage.push_back (s); }

            char* const* get()
            {
                // Built anew on each call, because growing storage can move the strings and with
                // them the characters of short ones.
                pointers.clear();

                for (auto& s : storage)
                    pointers.push_back (s.data());

                pointers.push_back (nullptr);
                return pointers.data();
            }

            std::vector<std::string> storage;
            std::vector<char*> pointers;
        };

        /** The test's environment without a display; on a terminal, with the given TERM. */
        CStrings environmentWithoutDisplay (const CliProcessOptions& options)
        {
            CStrings result;
            const auto onTerminal = options.terminalColumns > 0;

            // The "=" is part of the comparison, so a variable HOME replaces "HOME=/x" but leaves
            // "HOMEPAGE=y" alone. The inherited entry has to go, or the child would get two
            // entries of one name.
            const auto isSetAsBytes = [&] (const char* entry)
            {
                for (auto& [name, value] : options.environmentBytes)
                    if (std::strncmp (entry, (name + "=").c_str(), name.size() + 1) == 0)
                        return true;

                return false;
            };

            for (auto** e = environ; *e != nullptr; ++e)
                if (std::strncmp (*e, "DISPLAY=", 8) != 0 && std::strncmp (*e, "WAYLAND_DISPLAY=", 16) != 0
                    && ! (onTerminal && std::strncmp (*e, "TERM=", 5) == 0) && ! isSetAsBytes (*e))
                    result.add (*e);

            if (onTerminal)
                result.add ("TERM=" + options.terminalType.toStdString());

            for (auto& [name, value] : options.environmentBytes)
                result.add (name + "=" + value);

            return result;
        }

        /** Opens a pseudo-terminal of the given width; returns the master, fills the slave. */
        int openTerminal (int columns, int& slave)
        {
            // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test
            // itself.
            const int master = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);

            if (master < 0 || ::grantpt (master) != 0 || ::unlockpt (master) != 0)
                return -1;

            slave = ::open (::ptsname (master), O_RDWR | O_NOCTTY | O_CLOEXEC);

            // The size is set before the child is spawned, so the child finds the right width from
            // its first query on.
            winsize size {};
            size.ws_col = (unsigned short) columns;
            size.ws_row = 24;
            ::ioctl (master, TIOCSWINSZ, &size);
            return master;
        }

        // Setting the descriptor to -1 makes a second call harmless and keeps a number that the
        // system has since reused from being closed.
        void closeIfOpen (int& fd)
        {
            if (fd >= 0)
                ::close (fd);

            fd = -1;
        }
    }

    CliProcess::CliProcess (const juce::StringArray& arguments, CliProcessOptions options)
    {
        int outputPipe[2] = { -1, -1 }, stopPipe[2] = { -1, -1 };
        int errorRead = -1, errorWrite = -1;

        // With O_CLOEXEC the child keeps only the copies that the dup2 actions below put at 1 and
        // 2, as a duplicate does not carry the flag.
        if (::pipe2 (outputPipe, O_CLOEXEC) != 0 || ::pipe2 (stopPipe, O_CLOEXEC) != 0)
            return;

        if (options.terminalColumns > 0)
        {
            errorRead = openTerminal (options.terminalColumns, errorWrite);
        }
        else
        {
            int errorPipe[2];

            if (::pipe2 (errorPipe, O_CLOEXEC) == 0)
            {
                errorRead = errorPipe[0];
                errorWrite = errorPipe[1];
            }
        }

        if (options.outputReaderGone)
        {
            // Nobody reads the pipe: the child's first write to it fails.
            closeIfOpen (outputPipe[0]);
            // Gives the reader thread a descriptor that is at its end at once, so it needs no
            // special case.
            outputPipe[0] = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        }

        CStrings argv;

        for (auto& a : options.launcher)
            argv.add (a.toStdString());

        // After a launcher the scanner's path is just another argument; without one it is argv[0]
        // and the program to spawn.
        argv.add (getCommandLineExecutable().getFullPathName().toStdString());

        for (auto& a : arguments)
            argv.add (a.toStdString());

        for (auto& a : options.argumentBytes)
            argv.add (a);

        auto environment = environmentWithoutDisplay (options);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, outputPipe[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, errorWrite, 2);

        // The change of folder happens in the child alone; the test's own working folder stays as
        // it is.
        if (! options.workingDirectoryBytes.empty())
            posix_spawn_file_actions_addchdir_np (&actions, options.workingDirectoryBytes.c_str());

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        sigemptyset (&none);

        // Ignored signals stay ignored across an exec and the signal mask is inherited. Without
        // this reset, a test started with SIGINT ignored or blocked would pass that on, and
        // sendSignal would have no effect on a child that relies on the default.
        for (auto s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            sigaddset (&defaults, s);

        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        pid_t child = -1;

        // posix_spawn does not search PATH, so the first string has to be a path, for a launcher
        // too. Without both ends for standard error nothing is spawned and pid stays -1.
        if (errorRead >= 0 && errorWrite >= 0
            && ::posix_spawn (&child, argv.storage[0].c_str(), &actions, &attributes, argv.get(), environment.get()) == 0)
            pid = child;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);

        // Only the child may hold the write ends, or the reader would never see their end.
        closeIfOpen (outputPipe[1]);
        closeIfOpen (errorWrite);

        // After a failed start no thread runs and the stop descriptors stay -1, so the destructor
        // has nothing to do and waitForExit returns false at once.
        if (pid <= 0)
        {
            closeIfOpen (outputPipe[0]);
            closeIfOpen (errorRead);
            closeIfOpen (stopPipe[0]);
            closeIfOpen (stopPipe[1]);
            return;
        }

        // Both ends of the stop pipe stay open until the reader is joined, so that telling it
        // to stop can never raise SIGPIPE.
        stopReadFd = stopPipe[0];
        stopWriteFd = stopPipe[1];
        // The thread owns the two read ends and closes them itself. It sets readerDone last, so
        // whoever sees it true finds the buffers complete.
        reader = std::thread ([this, out = outputPipe[0], err = errorRead, stop = stopPipe[0]]
                              {
                                  readUntilEnd (out, err, stop);
                                  ::close (out);
                                  ::close (err);
                                  readerDone.store (true);
                              });
    }

    CliProcess::~CliProcess()
    {
        // Once reaped, the process number may belong to another process, so it must not be
        // signalled again.
        if (pid > 0 && ! reaped)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }

        // Killing the child need not end the streams: a process it started, such as one behind a
        // launcher, may still hold the write ends. The stop byte wakes the reader all the same,
        // and without it join could wait forever.
        if (stopWriteFd >= 0)
        {
            const char stop = 1;
            [[maybe_unused]] auto ignored = ::write (stopWriteFd, &stop, 1);
        }

        if (reader.joinable())
            reader.join();

        closeIfOpen (stopWriteFd);
        closeIfOpen (stopReadFd);
    }

    void CliProcess::readUntilEnd (int outputFd, int errorFd, int stopFd)
    {
        pollfd fds[3] = { { outputFd, POLLIN, 0 }, { errorFd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        bool open[2] = { true, true };
        char buffer[4096];

        while (open[0] || open[1])
        {
            // poll skips an entry whose descriptor is -1 and clears its revents. A stream at its
            // end would otherwise be reported again and again and keep the loop spinning.
            for (int i = 0; i < 2; ++i)
                fds[i].fd = open[i] ? (i == 0 ? outputFd : errorFd) : -1;

            if (::poll (fds, 3, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            // Checked before the streams, so a stop ends the loop even while output keeps coming;
            // what is still unread is dropped.
            if (fds[2].revents != 0)
                return;

            for (int i = 0; i < 2; ++i)
            {
                // Any event leads to a read, not just POLLIN: a hang-up with no data left shows
                // only as POLLHUP, and the read then finds the end.
                if (! open[i] || fds[i].revents == 0)
                    continue;

                const auto numRead = ::read (fds[i].fd, buffer, sizeof (buffer));

                if (numRead < 0 && errno == EINTR)
                    continue;

                // A pseudo-terminal reports the end of its last writer as EIO.
                if (numRead <= 0)
                {
                    open[i] = false;
                    continue;
                }

                // Held for the append alone, never during poll or read, so the getters do not wait
                // for the child to write.
                const std::lock_guard<std::mutex> lock (mutex);
                (i == 0 ? output : errorOutput).append (buffer, (size_t) numRead);
            }
        }
    }

    void CliProcess::sendSignal (int signalNumber)
    {
        if (pid > 0 && ! reaped)
            ::kill (pid, signalNumber);
    }

    bool CliProcess::waitForOutputLine (const juce::String& text, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        for (;;)
        {
            // The output is searched from its start before the clock is looked at, so a line
            // already there counts even with a time-out of 0, and a second call finds the same
            // line again.
            for (auto& line : getOutputLines())
                if (line.contains (text))
                    return true;

            if (juce::Time::getMillisecondCounterHiRes() > deadline || readerDone.load())
                return false;

            juce::Thread::sleep (5);
        }
    }

    bool CliProcess::waitForExit (int timeoutMs)
    {
        if (pid <= 0)
            return false;

        // One deadline covers both stages, the child's exit and the reader's end.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! reaped)
        {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                reaped = true;
                // A child that exits with 2 gives 2; one killed by SIGKILL, signal 9, gives -9.
                exitCode = WIFSIGNALED (status) ? -WTERMSIG (status) : WEXITSTATUS (status);
                break;
            }

            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::Thread::sleep (5);
        }

        // The child's last output may still be in the pipe when it is reaped. If this stage times
        // out, the exit code is already kept, and a later call goes straight on from here.
        while (! readerDone.load())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    juce::String CliProcess::getOutput() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return juce::String::fromUTF8 (static_cast<const char*> (output.getData()), (int) output.getSize());
    }

    juce::StringArray CliProcess::getOutputLines() const
    {
        // Only whole lines: the last one counts once its line feed has arrived.
        const auto text = getOutput();

        // upToLastOccurrenceOf returns the whole text when it finds no line feed, which would pass
        // off an unfinished line as a whole one. With one, "Scanned: a\nSca" gives just "Scanned:
        // a".
        if (! text.containsChar ('\n'))
            return {};

        return juce::StringArray::fromLines (text.upToLastOccurrenceOf ("\n", false, false));
    }

    juce::String CliProcess::getErrorOutput() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return juce::String::fromUTF8 (static_cast<const char*> (errorOutput.getData()), (int) errorOutput.getSize());
    }

    CliRun runCli (const juce::StringArray& arguments, int timeoutMs, CliProcessOptions options)
    {
        CliProcess process (arguments, std::move (options));
        CliRun run;
        // After a time-out the fields below hold what had arrived by then, and the child, if still
        // running, is killed when process goes out of scope.
        run.finished = process.waitForExit (timeoutMs);
        run.exitCode = process.getExitCode();
        run.output = process.getOutput();
        run.outputLines = process.getOutputLines();
        run.errorOutput = process.getErrorOutput();
        return run;
    }
}
