#include "BenchmarkSupport.h"

#include <fcntl.h>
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
        for (auto& s : storage) argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        pid_t pid = -1;
        int status = -1;

        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            waitpid (pid, &status, 0);

        posix_spawn_file_actions_destroy (&actions);
        return status;
    }

    juce::File useTemporaryDataFolder()
    {
        const auto root = juce::File::createTempFile ("qvbench");
        root.getChildFile ("config").createDirectory();
        root.getChildFile ("home").createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        return root;
    }
}
