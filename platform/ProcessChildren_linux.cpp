/*
 * Reads small /proc files and uses them to gather a process's direct children, walking its threads
 * because the kernel keeps one list per thread.
 */
#include "platform/ProcessChildren_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

std::string readProcFile (const char* path)
{
    std::string text;
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return text;

    char buffer[4096];

    for (;;)
    {
        const auto numRead = ::read (fd, buffer, sizeof (buffer));

        if (numRead < 0 && errno == EINTR)
            continue;

        // Zero is the end of the file; an error other than EINTR also stops here, keeping the text
        // read so far.
        if (numRead <= 0)
            break;

        text.append (buffer, (size_t) numRead);
    }

    ::close (fd);
    return text;
}

bool appendChildProcesses (pid_t pid, std::vector<pid_t>& children)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/%d/task", (int) pid);
    DIR* tasks = ::opendir (path);

    if (tasks == nullptr)
        return false;

    bool listed = false;

    while (const auto* entry = ::readdir (tasks))
    {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;

        char childrenPath[320];
        std::snprintf (childrenPath, sizeof (childrenPath), "/proc/%d/task/%s/children", (int) pid, entry->d_name);

        if (::access (childrenPath, R_OK) != 0)
            continue;

        // One readable list is enough, even an empty one, so true with nothing appended means no
        // child was listed.
        listed = true;
        const auto text = readProcFile (childrenPath);

        for (const char* p = text.c_str(); *p != 0;)
        {
            char* end = nullptr;
            const auto child = std::strtol (p, &end, 10);

            // "12 34 " yields 12, then 34; at the last space strtol converts nothing and leaves
            // end at p, which would otherwise loop forever.
            if (end == p)
                break;

            if (child > 0)
                children.push_back ((pid_t) child);

            p = end;
        }
    }

    ::closedir (tasks);
    return listed;
}
