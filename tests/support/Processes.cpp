/*
 * Starts programs with fork and execv, waits for them against a deadline and reads /proc for
 * processes and descriptors. Foreground runs and background objects share the spawn and wait
 * helpers: the first send output to temporary files and read them back once the child has ended,
 * the second keep the process id and kill what is left on destruction. Each child is put in a
 * process group of its own, so a negative id given to kill also reaches descendants that stayed in
 * the group.
 */
#include "Processes.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest
{
    namespace
    {
        struct Argv
        {
            explicit Argv (const juce::StringArray& arguments)
            {
                for (auto& a : arguments)
                    storage.push_back (a.toStdString());
                // Pointers are taken only once storage is full, since a push_back that reallocates
                // moves the strings and can leave earlier pointers dangling.
                for (auto& s : storage)
                    pointers.push_back (s.data());
                pointers.push_back (nullptr);
            }

            std::vector<std::string> storage;
            std::vector<char*> pointers;
        };

        /** Starts the program in a process group of its own. It dies with the thread that
            started it, so a test that is killed leaves no application (and no lock) behind.
        */
        int spawn (const juce::StringArray& arguments, const juce::File& out, const juce::File& err)
        {
            // Everything that allocates comes before the fork: in the child of a multithreaded
            // process, another thread may have held the heap lock, and nobody is left to release
            // it.
            Argv argv (arguments);
            const auto outPath = out.getFullPathName().toStdString();
            const auto errPath = err.getFullPathName().toStdString();
            const bool redirectOut = out != juce::File(), redirectErr = err != juce::File();
            const auto parent = ::getpid();

            const auto pid = ::fork();

            if (pid != 0)
                return pid;

            ::setpgid (0, 0);
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);

            // No death signal comes for a parent that ended before prctl took effect; a changed
            // parent id reveals that case.
            if (::getppid() != parent)
                ::_exit (127);

            const int in = ::open ("/dev/null", O_RDONLY);
            ::dup2 (in, 0);

            if (redirectOut)
                ::dup2 (::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);

            // With one path for both streams, stderr shares descriptor 1 and its file offset, so
            // the two neither truncate nor overwrite each other.
            if (redirectErr)
                ::dup2 (redirectOut && errPath == outPath ? 1 : ::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);

            ::execv (argv.pointers[0], argv.pointers.data());
            ::_exit (127);
        }

        // Polls every 2 ms without blocking. On true the child has been reaped and status is
        // filled in; on false status means nothing.
        bool waitWithTimeout (int pid, int timeoutMs, int& status)
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

            for (;;)
            {
                if (::waitpid (pid, &status, WNOHANG) == pid)
                    return true;

                if (juce::Time::getMillisecondCounterHiRes() > deadline)
                    return false;

                ::usleep (2000);
            }
        }

        // An exit code of 3 stays 3, while death by SIGKILL (9) gives -9.
        int decodeStatus (int status)
        {
            return WIFSIGNALED (status) ? -WTERMSIG (status) : WEXITSTATUS (status);
        }
    }

    ProcessRun runProcess (const juce::StringArray& arguments, int timeoutMs)
    {
        ProcessRun run;
        juce::TemporaryFile out, err;
        const auto pid = spawn (arguments, out.getFile(), err.getFile());

        if (pid < 0)
            return run;

        // Says only that the fork succeeded; a program that execv cannot start ends with exit code
        // 127.
        run.started = true;
        int status = 0;

        if (! waitWithTimeout (pid, timeoutMs, status))
        {
            run.timedOut = true;
            ::kill (-pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }

        run.signalled = WIFSIGNALED (status);
        run.signalNumber = run.signalled ? WTERMSIG (status) : 0;
        run.exitCode = run.signalled ? -1 : WEXITSTATUS (status);
        out.getFile().loadFileAsData (run.stdOutBytes);
        run.stdOut = run.stdOutBytes.toString();
        run.stdErr = err.getFile().loadFileAsString();
        return run;
    }

    BackgroundProcess::BackgroundProcess (const juce::StringArray& arguments, const juce::File& outputFile)
        : pid (spawn (arguments, outputFile, outputFile))
    {
    }

    BackgroundProcess::~BackgroundProcess()
    {
        // The child makes its group itself after the fork, so the group may not exist yet; the
        // second kill covers that moment.
        if (pid > 0 && ! reaped)
        {
            ::kill (-pid, SIGKILL);
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    bool BackgroundProcess::isRunning()
    {
        if (pid <= 0 || reaped)
            return false;

        int status = 0;
        return ::waitpid (pid, &status, WNOHANG) == 0;
    }

    bool BackgroundProcess::waitForExit (int timeoutMs, int& exitCode)
    {
        int status = 0;

        if (pid <= 0 || ! waitWithTimeout (pid, timeoutMs, status))
            return false;

        // Once reaped, the number may go to another process, so the flag keeps kill() and the
        // destructor from signalling it.
        reaped = true;
        exitCode = decodeStatus (status);
        return true;
    }

    void BackgroundProcess::kill (int signal)
    {
        if (pid > 0 && ! reaped)
            ::kill (pid, signal);
    }

    juce::Array<int> findProcessesWithCommandLine (const juce::String& text)
    {
        juce::Array<int> found;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto name = entry.getFile().getFileName();

            if (! name.containsOnly ("0123456789"))
                continue;

            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            // The state letter follows the program name in parentheses, which may itself contain
            // spaces or parentheses, hence the last one: "12 (a) b) S 1" gives S.
            const auto state = stat.fromLastOccurrenceOf (")", false, false).trimStart().substring (0, 1);

            // The state is empty when the process ended before its stat could be read.
            if (state == "Z" || state.isEmpty())
                continue;

            juce::MemoryBlock cmdline;
            entry.getFile().getChildFile ("cmdline").loadFileAsData (cmdline);
            auto* bytes = static_cast<char*> (cmdline.getData());

            // Null bytes separate the arguments; turned into spaces, they let the text span
            // several, such as "prog --scan".
            for (size_t i = 0; i < cmdline.getSize(); ++i)
                if (bytes[i] == 0)
                    bytes[i] = ' ';

            if (juce::String::fromUTF8 (bytes, (int) cmdline.getSize()).contains (text))
                found.add (name.getIntValue());
        }

        return found;
    }

    int countOpenDescriptors()
    {
        int count = 0;

        if (auto* dir = ::opendir ("/proc/self/fd"))
        {
            while (auto* entry = ::readdir (dir))
                if (entry->d_name[0] != '.')
                    ++count;

            ::closedir (dir);
            --count; // the descriptor of the listing itself
        }

        return count;
    }

    bool hasZombieChildren()
    {
        const auto self = juce::String (::getpid());

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), true);

            if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
                return true;
        }

        return false;
    }
}
