#include "platform/BusyDescendants.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    std::string readSmallFile (const char* path)
    {
        std::string text;
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return text;

        char buffer[4096];

        for (ssize_t numRead; (numRead = ::read (fd, buffer, sizeof (buffer))) > 0;)
            text.append (buffer, (size_t) numRead);

        ::close (fd);
        return text;
    }

    /** Adds the children of every thread of the process; false when the kernel keeps no lists. */
    bool addChildren (int pid, std::vector<int>& children)
    {
        char path[64];
        std::snprintf (path, sizeof (path), "/proc/%d/task", pid);
        DIR* tasks = ::opendir (path);

        if (tasks == nullptr)
            return false;

        bool listed = false;

        while (const auto* entry = ::readdir (tasks))
        {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;

            char childrenPath[320];
            std::snprintf (childrenPath, sizeof (childrenPath), "/proc/%d/task/%s/children", pid, entry->d_name);

            if (::access (childrenPath, R_OK) != 0)
                continue;

            listed = true;
            const auto text = readSmallFile (childrenPath);

            for (const char* p = text.c_str(); *p != 0;)
            {
                char* end = nullptr;
                const auto child = std::strtol (p, &end, 10);

                if (end == p)
                    break;

                children.push_back ((int) child);
                p = end;
            }
        }

        ::closedir (tasks);
        return listed;
    }

    /** 'R' on a processor or waiting for one, 'D' waiting for the disk, and so on; 0 for a
        process that is gone. The name comes in parentheses and may hold anything.
    */
    char readState (int pid)
    {
        char path[64];
        std::snprintf (path, sizeof (path), "/proc/%d/stat", pid);
        const auto text = readSmallFile (path);
        const auto afterName = text.rfind (')');
        return afterName == std::string::npos || afterName + 2 >= text.size() ? 0 : text[afterName + 2];
    }
}

int countBusyDescendants()
{
    std::vector<int> descendants;

    if (! addChildren ((int) ::getpid(), descendants))
        return -1;

    // A plug-in's own processes count like the plug-in: they use the same processors.
    constexpr size_t maxLooked = 4096;
    int busy = 0;

    for (size_t i = 0; i < descendants.size() && i < maxLooked; ++i)
    {
        const auto state = readState (descendants[i]);

        if (state == 'R' || state == 'D')
            ++busy;

        addChildren (descendants[i], descendants);
    }

    return busy;
}
