#include "platform/BusyDescendants.h"

#include "platform/ProcessChildren_linux.h"

#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
    /** 'R' on a processor or waiting for one, 'D' waiting for the disk, and so on; 0 for a
        process that is gone. The name comes in parentheses and may hold anything.
    */
    char readState (pid_t pid)
    {
        char path[64];
        std::snprintf (path, sizeof (path), "/proc/%d/stat", (int) pid);
        const auto text = readProcFile (path);
        const auto afterName = text.rfind (')');
        return afterName == std::string::npos || afterName + 2 >= text.size() ? 0 : text[afterName + 2];
    }
}

int countBusyDescendants()
{
    std::vector<pid_t> descendants;

    if (! appendChildProcesses (::getpid(), descendants))
        return -1;

    // A plug-in's own processes count like the plug-in: they use the same processors.
    constexpr size_t maxLooked = 4096;
    int busy = 0;

    for (size_t i = 0; i < descendants.size() && i < maxLooked; ++i)
    {
        const auto state = readState (descendants[i]);

        if (state == 'R' || state == 'D')
            ++busy;

        appendChildProcesses (descendants[i], descendants);
    }

    return busy;
}
