#pragma once

/** Gives the process usable standard input, output and error.

    A process started with one of them closed (some launchers, cron and service managers do
    that) would otherwise hand that descriptor number to the next file or socket it opens,
    and everything printed would go there. Each closed one is opened on the null device.
    Call first thing in main(), before anything opens a file.
*/
void reopenClosedStandardStreams();
