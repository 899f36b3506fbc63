#pragma once

/** Undoes what a parent process left behind that would change what a scan finds.

    Hosts, launchers, scripts and service managers start the scanner with whatever signal
    state they had: a blocked signal mask, or SIGCHLD ignored, which makes the system reap
    every child at once so that none of them can be waited for. The mask is emptied and
    SIGCHLD gets its default again; a stop request that the parent ignores on purpose (nohup's
    SIGHUP, a background job's SIGINT) stays ignored. Call first thing in main(), before any
    thread starts: threads inherit the mask of the thread that starts them.
*/
void resetInheritedProcessState();
