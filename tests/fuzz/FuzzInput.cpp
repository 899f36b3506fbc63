/*
 * Keeps the files of one fuzzing process in a folder named after its process id. The first call
 * for that folder clears those of ended processes, then makes its own; later calls reuse it. Each
 * input overwrites the file of the same name, and a failed step ends the process through the same
 * check that the targets use.
 */
#include "FuzzInput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <signal.h>
#include <unistd.h>

namespace
{
    constexpr const char* folderPrefix = "qv-fuzz-";

    juce::File getParentFolder()
    {
        const juce::File shm ("/dev/shm");
        return shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    bool isRunning (int pid)
    {
        // Signal 0 sends nothing and only tests for the process. Another user's process gives
        // EPERM, so only ESRCH counts as ended.
        return kill (pid, 0) == 0 || errno != ESRCH;
    }

    // libFuzzer ends a process that crashed with _Exit, so its folder stays; in fork mode that
    // is one folder per crash, and the inputs in them can reach a megabyte each.
    void deleteFoldersOfEndedProcesses (const juce::File& parent)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (parent, false, juce::String (folderPrefix) + "*",
                                                                juce::File::findDirectories))
        {
            const auto pidText = entry.getFile().getFileName().fromFirstOccurrenceOf (folderPrefix, false, false);

            // "qv-fuzz-1234" gives 1234, while "qv-fuzz-12-old" is left alone. An empty string
            // also passes containsOnly, hence the second test.
            if (pidText.containsOnly ("0123456789") && pidText.isNotEmpty() && ! isRunning (pidText.getIntValue()))
                entry.getFile().deleteRecursively();
        }
    }

    struct ProcessFolder
    {
        ProcessFolder()
        {
            const auto parent = getParentFolder();
            deleteFoldersOfEndedProcesses (parent);

            // The sweep skips this name, since its id is now running.
            folder = parent.getChildFile (folderPrefix + juce::String (getpid()));
            folder.deleteRecursively(); // a process of the same id that crashed long ago
            fuzzinput::check (folder.createDirectory().wasOk(), "cannot make the fuzz input folder");
        }

        ~ProcessFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };
} // namespace

namespace fuzzinput
{
    const juce::File& getFolder()
    {
        static const ProcessFolder processFolder;
        return processFolder.folder;
    }

    juce::File writeFile (const char* name, const uint8_t* data, size_t size)
    {
        const auto file = getFolder().getChildFile (name);
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
        // Closing flushes the buffer, so a write that fails only then still shows in fail().
        out.close();
        check (! out.fail(), "cannot write the fuzz input file");
        return file;
    }

    void check (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Fuzz check failed: %s\n", what);
        std::fflush (stderr);
        // No static destructor runs after this, so the folder stays.
        std::abort();
    }

    void ignoreLog (const juce::String&) {}
} // namespace fuzzinput
