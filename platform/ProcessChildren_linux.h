#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

/** The whole text of a small file of /proc (a process's stat, cmdline or children list), read
    in one go with interrupted reads taken up again; empty when it cannot be opened.
*/
std::string readProcFile (const char* path);

/** Appends the children of every thread of the process as the kernel lists them
    (/proc/<pid>/task/<tid>/children). False when the kernel keeps no such lists, or the
    process is gone: the caller then has to look elsewhere.
*/
bool appendChildProcesses (pid_t pid, std::vector<pid_t>& children);
