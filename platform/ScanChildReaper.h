#pragma once

#include "platform/MainArguments.h"

/** Makes sure that whatever a plug-in starts ends with its scan. Called first thing in main(),
    before any thread starts, with main()'s arguments (a child of the fork server has its own,
    not those of the command line the kernel shows); does nothing unless the given switch (the
    scan child's) is among them, exactly as written.

    On Linux the process splits in two: the part that returns goes on to load the plug-in, and
    the part that stays is a reaper above it. Every process the plug-in starts, even one that
    leaves its process group with setsid(), stays below the reaper; when the load ends, when the
    scanner asks the reaper to stop (SIGTERM), or when the scanner dies in any way, the reaper
    kills all of them and then ends as the load ended (the same exit code, or death by the same
    signal), so that the scanner sees the child's own ending. Where the system has no such
    means (Windows uses a job object instead), it returns at once and does nothing.
*/
void runScanChildUnderReaper (const MainArguments& arguments, const char* scanChildSwitch);
