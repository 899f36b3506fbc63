#pragma once

#include "cli/CommandLineArguments.h"

#include <juce_core/juce_core.h>

/** The command line of qv-host-plugin-scanner-cli: reads the arguments and scans, lists the
    cache, or prints help or the version. Never opens a window and needs no display.
*/
class CommandLineTool final
{
public:
    /** Does what the arguments (without the program path) ask and returns the exit code
        (see ExitCodes). Needs JUCE initialised on this thread, which becomes the message
        thread.

        A usage error prints one line saying what is wrong and the usage to standard error,
        and does nothing else. A scan first takes the data folder's ScanLock. While another
        window or scan holds it, it prints "Another QV Host Plugin Scanner is running; close it
        first." to standard error, touches nothing and returns 3; when the lock cannot be taken
        at all it says why and returns 1. Listing only reads the cache and takes no lock.
    */
    static int run (const CommandLineArguments& arguments);

    CommandLineTool() = delete;
};
