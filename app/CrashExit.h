#pragma once

/** Makes a crash end this process at once, with the system's code for the fault as its exit
    code, instead of leaving it to a crash dialog or a debugger that nobody will answer.

    The scan child calls it before it loads a plug-in, so that the parent sees a crashing
    plug-in as a crash, within its time limit, and not as a hang. Where a crash already
    ends the process on its own (a death by signal on Linux), it does nothing.
*/
void installCrashExit();
