#pragma once

#include "cli/CommandLineArguments.h"

#include <juce_core/juce_core.h>

/** What the command line of qv-host-plugin-scanner-cli asks for. */
struct CommandLineOptions final
{
    enum class Action
    {
        scan,       ///< scan `folders`, or the default search folders when it is empty
        list,       ///< print the plug-in cache (as JSON when `json` is set)
        excluded,   ///< print the exclude list's entries
        forget,     ///< take `files` off the exclude list (and out of the file tracker)
        help,
        version,
        usageError  ///< `error` says what is wrong
    };

    Action action = Action::scan;
    bool json = false;

    /** With scan: scan every file again, whatever the file tracker says. */
    bool rescan = false;

    /** With scan: how many files are scanned at once; 0 when the command line does not say. */
    int jobs = 0;

    /** With scan: the time limit of a file's first attempt, in seconds. */
    int timeoutSeconds = defaultTimeoutSeconds;

    /** With scan: the time limit of the second attempt that a new or changed file gets after
        it timed out, in seconds; 0 for no second attempt.
    */
    int retryTimeoutSeconds = defaultRetryTimeoutSeconds;

    static constexpr int defaultTimeoutSeconds = 8;
    static constexpr int defaultRetryTimeoutSeconds = 30;
    static constexpr int maxTimeoutSeconds = 600;

    /** The most files a scan runs at once, whatever the command line asks. */
    static constexpr int maxJobs = 64;

    /** The most files a scan runs at once when the command line does not say: twice the
        processors; it goes beyond the processors only while they would be idle.
    */
    static int getDefaultJobs();

    /** With scan: the names of the formats to walk, each once, in the order given (the scan
        walks them in its own); empty when the command line does not say, for the default ones.
    */
    juce::StringArray formats;

    /** The folders to scan, as absolute paths, in the order given (duplicates kept). */
    juce::StringArray folders;

    /** The folders given to scan whose paths are not UTF-8, as escaped absolute paths (see
        CommandLineArguments): no juce::String can name them, so the scan leaves them out and
        says so. A scan given only such folders scans none, not the default ones.
    */
    juce::StringArray foldersNotUtf8;

    /** The files to forget, as absolute paths, in the order given. */
    juce::StringArray files;

    /** One line saying what is wrong with the command line; empty unless usageError. */
    juce::String error;

    /** Reads the arguments (without the program path).

        "--help" (or "-h") and "--version" win over everything else, in that order. Otherwise
        every argument beginning with "-" is an option ("--list", "--json", "--excluded",
        "--forget", "--rescan", "--jobs N", "--timeout SECONDS", "--retry-timeout SECONDS",
        "--formats LIST", each of the last four also as "--option=value"; anything else is an unknown option)
        until a lone "--", after which every argument is a folder (or, with "--forget", a
        file). "--json" needs "--list"; "--jobs" goes with a scan only and needs a whole
        number from 1 to maxJobs; "--formats" goes with a scan only and needs a comma-separated
        list of names of formats scanned on this system (see describeFormatNotScannedHere for
        one that is not); so do "--timeout" (1 to maxTimeoutSeconds) and
        "--retry-timeout" (0, or from the first limit to maxTimeoutSeconds); "--list", "--excluded", "--forget" and "--rescan" exclude
        each other;
        "--list" and "--excluded" take no folders and "--forget" needs files. A relative
        folder or file is taken from the working directory; each folder must exist and be a
        folder, while a file to forget may be gone.

        A folder whose path is not UTF-8 must exist and be a folder as well, and goes to
        foldersNotUtf8; a file to forget whose path is not UTF-8 is a usage error, and so is an
        option or a number that is not UTF-8 (it is none that the program knows).
    */
    static CommandLineOptions parse (const CommandLineArguments& arguments, const juce::File& workingDirectory);

    /** As above, for arguments that are all text and relative to the given folder. */
    static CommandLineOptions parse (const juce::StringArray& arguments, const juce::File& workingDirectory);

    /** The synopsis lines, each ended by "\n". */
    static juce::String getUsage();

    /** The whole help text: what the program does, the synopsis, the options and the exit codes. */
    static juce::String getHelp();

    /** The program's name as the user types it. */
    static constexpr const char* programName = "qv-host-plugin-scanner-cli";
};
