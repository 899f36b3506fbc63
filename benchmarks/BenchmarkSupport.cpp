/*
 * Starts child processes, prepares files and data folders, and times scans run inside this
 * process. The folder must be set up before anything is measured: its path travels through
 * environment variables, which children inherit by way of environ. A scan here is driven by
 * callbacks, which fill the result while the caller's thread pumps messages.
 */
#include "BenchmarkSupport.h"

#include "scanning/PluginScanner.h"

#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace bench
{
    int runBare (const juce::StringArray& arguments)
    {
        std::vector<std::string> storage;
        for (auto& a : arguments) storage.push_back (a.toStdString());
        std::vector<char*> argv;
        // These pointers lead into storage, so it is filled completely first: a later push_back
        // could move the strings.
        for (auto& s : storage) argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t pid = -1;
        int status = -1;

        // The status is waitpid's raw word, so a child that exits with 1 gives 256; -1 remains
        // when the spawn fails.
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            waitpid (pid, &status, 0);

        posix_spawn_file_actions_destroy (&actions);
        return status;
    }

    void makeHardLink (const juce::File& existing, const juce::File& newName)
    {
        if (::link (existing.getFullPathName().toRawUTF8(), newName.getFullPathName().toRawUTF8()) != 0)
        {
            std::cerr << "cannot link " << newName.getFullPathName() << std::endl;
            std::exit (1);
        }
    }

    juce::File useTemporaryDataFolder (const juce::File& parent)
    {
        // Either call only picks an unused name; createDirectory below makes root along with its
        // subfolders.
        const auto root = parent == juce::File() ? juce::File::createTempFile ("qvbench")
                                                 : parent.getNonexistentChildFile ("qvbench", "");
        root.getChildFile ("config").createDirectory();
        root.getChildFile ("home").createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        return root;
    }

    ScanRun runEngineScan (const juce::StringArray& folders, const juce::File& scannerExecutable)
    {
        // run and done are declared before scanner, so they outlive the callbacks that refer to
        // them.
        ScanRun run;
        bool done = false;
        PluginScanner scanner;
        scanner.scannerExecutable = scannerExecutable;
        scanner.onLog = [&run] (const juce::String& line) { run.lines.add (line); };
        scanner.onProgress = [&run] (float, const juce::String&) { run.fileTimes.add (nowMs()); };
        scanner.onComplete = [&done] (int, int) { done = true; };

        const auto start = nowMs();
        scanner.startScan (folders);

        // Only onComplete ends this loop, and it is checked between slices of about 1 ms.
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        run.totalMs = nowMs() - start;
        return run;
    }

    juce::File getMemoryFolder()
    {
        const juce::File shm ("/dev/shm");
        // An empty File sends useTemporaryDataFolder to the system's temporary folder.
        return shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File();
    }
}
