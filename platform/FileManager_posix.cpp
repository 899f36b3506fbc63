#include "platform/FileManager.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

bool openFolderInFileManager (const juce::File& folder)
{
    std::string program ("xdg-open"), path (folder.getFullPathName().toRawUTF8());
    char* const argv[] = { program.data(), path.data(), nullptr };

    // The file manager may outlive the window: nothing of the window's (its locks, its
    // display connection, a scan child's pipe) may stay open in it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    // A session of its own, so that Ctrl-C in the terminal the window was started from does
    // not end the file manager too; SIGPIPE, which the window ignores for its own streams,
    // gets its default back.
    sigset_t none, toDefault;
    sigemptyset (&none);
    sigemptyset (&toDefault);
    sigaddset (&toDefault, SIGPIPE);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &toDefault);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const bool started = ::posix_spawnp (&pid, program.c_str(), &actions, &attributes, argv, environ) == 0;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (! started)
        return false;

    // xdg-open often becomes the file manager itself and lasts as long as the user keeps it
    // open; it is waited for aside, by nothing but its process id, so that it leaves no zombie.
    try
    {
        std::thread (
            [pid]
            {
                int status = 0;

                while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // Without a thread it stays a zombie until the window ends; it was started all the same.
    }

    return true;
}
