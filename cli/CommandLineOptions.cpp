/*
 * Turns the program's arguments into one action with its settings, or into a usage error with a
 * message, and builds the usage and help texts. Parsing has two stages: a loop goes over the
 * arguments in order, noting flags, values, folder names and the first error of each kind, and
 * then a fixed series of checks picks the result. The order of those checks decides what wins, so
 * --help gives help even beside a bad option. Paths are resolved only at the end, once it is known
 * whether they are files to forget or folders to scan.
 */
#include "cli/CommandLineOptions.h"

#include "scanning/PluginScanner.h"
#include "scanning/ScannerFormat.h"

#include "state/DataFolder.h"

#include <vector>

namespace
{
    CommandLineOptions usageError (const juce::String& message)
    {
        CommandLineOptions options;
        options.action = CommandLineOptions::Action::usageError;
        options.error = message;
        return options;
    }

    juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

    // Keeps only what follows the first ": " of the missing folder's description, so the help
    // shows the reason alone in brackets.
    juce::String describeDataFolder()
    {
        const auto folder = getDataFolder();
        return folder == juce::File() ? "(none: " + describeMissingDataFolder().fromFirstOccurrenceOf (": ", false, false) + ")"
                                      : folder.getFullPathName();
    }

    /** The names of the scanner's formats in their order, as a sentence lists them: "VST and VST3". */
    juce::String listFormatNames (const juce::String& lastJoin = "and")
    {
        juce::StringArray names;

        // Formats that a scan does not walk here are left out, so the help and the errors offer
        // only names that readFormats accepts.
        for (const auto& format : createScannerFormats())
            if (describeFormatNotScannedHere (format->getName()).isEmpty())
                names.add (format->getName());

        // The last name is taken off so that it can follow the joining word: A, B and C give "A, B
        // and C", and a single name is returned without the word.
        const auto last = names[names.size() - 1];
        names.removeRange (names.size() - 1, 1);
        return names.isEmpty() ? last : names.joinIntoString (", ") + " " + lastJoin + " " + last;
    }
}

CommandLineOptions CommandLineOptions::parse (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    // pathsNotUtf8 stays empty, so this overload treats each argument's path as UTF-8.
    CommandLineArguments text;
    text.texts = arguments;
    text.workingDirectory = workingDirectory;
    return parse (text, workingDirectory);
}

CommandLineOptions CommandLineOptions::parse (const CommandLineArguments& commandLine, const juce::File& workingDirectory)
{
    const auto& arguments = commandLine.texts;
    bool help = false, version = false, list = false, json = false, excluded = false, forget = false,
         rescan = false, optionsEnded = false;
    juce::String unknownOption, numberError;
    juce::StringArray folderArguments;
    std::vector<const CommandLineArguments::PathNotUtf8*> folderPathsNotUtf8;
    // These starting values mean "not given". The second limit needs -1 for that, as 0 is a valid
    // value that turns the second attempt off; jobs can use 0, since --jobs accepts nothing below
    // 1.
    int jobs = 0, timeout = -1, retryTimeout = -1;
    bool formatsGiven = false;
    juce::StringArray formats;
    juce::String formatsError;

    // Names as the cache and the log give them, so a list a script wrote from either works.
    const auto readFormats = [&] (const juce::String& text)
    {
        // Nothing clears the list between calls, so "--formats VST --formats VST3" asks for both.
        formatsGiven = true;
        const auto names = juce::StringArray::fromTokens (text, ",", {});
        const auto scanned = createScannerFormats();

        for (const auto& name : names)
        {
            if (! formatsError.isEmpty())
                break;

            // A format the scan child knows may still be one a scan does not walk here.
            if (const auto notHere = describeFormatNotScannedHere (name); notHere.isNotEmpty())
                formatsError = notHere;
            else if (findScannerFormat (scanned, name) != nullptr)
                formats.addIfNotAlreadyThere (name);
            else
                formatsError = "--formats needs a comma-separated list of " + listFormatNames ("or") + ", not " + quoted (text);
        }

        // Empty text, as from "--formats=" or a --formats at the end of the line, splits into no
        // names, so the loop above finds nothing to reject. Without this check the list would stay
        // empty, just as when the option is not given.
        if (names.isEmpty() && formatsError.isEmpty())
            formatsError = "--formats needs a comma-separated list of " + listFormatNames ("or") + ", not " + quoted (text);
    };

    // Digits only, and few of them: getIntValue() reads "4x" as 4 and overflows on long ones.
    const auto readNumber = [&] (const juce::String& option, const juce::String& value, int lowest, int highest, int& number)
    {
        // Unreadable text becomes -1, below the lowest value of each option, so it fails the same
        // range check as a number out of range. Four digits also cap what can be read: "0030" is
        // 30, but "10000" is refused whatever the highest value is.
        const auto read = value.isNotEmpty() && value.length() <= 4 && value.containsOnly ("0123456789")
                            ? value.getIntValue() : -1;

        // A good value replaces an earlier one, so "--jobs 2 --jobs 4" gives 4. A bad one leaves
        // the number alone, and only the first such error is kept.
        if (read >= lowest && read <= highest)
            number = read;
        else if (numberError.isEmpty())
            numberError = option + " needs a whole number from " + juce::String (lowest) + " to " + juce::String (highest)
                        + ", not " + quoted (value);
    };

    // Each takes its value from the next argument, or after "=" in the same one.
    const auto readValue = [&] (const juce::String& argument, const char* option, int& i, int lowest, int highest, int& number)
    {
        const juce::String name (option);

        // i is the loop's own index, taken by reference: moving it on keeps the value from being
        // read again as a folder. The next argument is taken whatever it looks like, so "--jobs
        // --list" fails with '--list' as the number.
        if (argument == name)
            readNumber (name, i + 1 < arguments.size() ? arguments[++i] : juce::String(), lowest, highest, number);
        else if (argument.startsWith (name + "="))
            readNumber (name, argument.fromFirstOccurrenceOf ("=", false, false), lowest, highest, number);
        else
            return false;

        // True means the option was recognised, even if its value was bad, so it is not also
        // reported as unknown.
        return true;
    };

    // Errors are only noted inside the loop, since a later --help or --version must still be seen.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone "-" is not an option; as a folder it fails like any other missing one.
        const bool looksLikeOption = ! optionsEnded && argument.startsWithChar ('-') && argument.length() > 1;

        if (! looksLikeOption)
        {
            folderArguments.add (argument);
            // The map is keyed by the position among all arguments, not among the folders: in
            // "--rescan /a" the folder is argument 1 but folder 0. Adding a pointer for each
            // folder, null for a plain one, keeps the two lists in step for the checks below. The
            // pointers lead into commandLine, so they must not outlive it.
            const auto notUtf8 = commandLine.pathsNotUtf8.find (i);
            folderPathsNotUtf8.push_back (notUtf8 != commandLine.pathsNotUtf8.end() ? &notUtf8->second : nullptr);
        }
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--help" || argument == "-h")
            help = true;
        else if (argument == "--version")
            version = true;
        else if (argument == "--list")
            list = true;
        else if (argument == "--json")
            json = true;
        else if (argument == "--excluded")
            excluded = true;
        else if (argument == "--forget")
            forget = true;
        else if (argument == "--rescan")
            rescan = true;
        else if (argument == "--formats")
            readFormats (i + 1 < arguments.size() ? arguments[++i] : juce::String());
        else if (argument.startsWith ("--formats="))
            readFormats (argument.fromFirstOccurrenceOf ("=", false, false));
        else if (readValue (argument, "--jobs", i, 1, maxJobs, jobs)
                 || readValue (argument, "--timeout", i, 1, maxTimeoutSeconds, timeout)
                 || readValue (argument, "--retry-timeout", i, 0, maxTimeoutSeconds, retryTimeout))
            continue;
        else if (unknownOption.isEmpty())
            unknownOption = argument;
    }

    CommandLineOptions options;

    if (help)
    {
        options.action = Action::help;
        return options;
    }

    if (version)
    {
        options.action = Action::version;
        return options;
    }

    // From here on the first check that fails gives the message, so a command line with several
    // mistakes reports one at a time.
    if (unknownOption.isNotEmpty())
        return usageError ("unknown option " + quoted (unknownOption));

    if (json && ! list)
        return usageError ("--json only goes with --list");

    if (numberError.isNotEmpty())
        return usageError (numberError);

    if (formatsError.isNotEmpty())
        return usageError (formatsError);

    if (formatsGiven && (list || excluded || forget))
        return usageError ("--formats only goes with a scan");

    // jobs is above 0 only after a valid --jobs, as a bad value has already returned with
    // numberError.
    if (jobs > 0 && (list || excluded || forget))
        return usageError ("--jobs only goes with a scan");

    if ((timeout >= 0 || retryTimeout >= 0) && (list || excluded || forget))
        return usageError ("--timeout and --retry-timeout only go with a scan");

    const auto firstLimit = timeout >= 0 ? timeout : defaultTimeoutSeconds;
    // Without --retry-timeout the second limit rises with the first, so a long --timeout alone
    // never trips the check below. Given values are not adjusted: "--timeout 60 --retry-timeout
    // 30" is refused, while "--retry-timeout 0" passes.
    const auto secondLimit = retryTimeout >= 0 ? retryTimeout : juce::jmax (defaultRetryTimeoutSeconds, firstLimit);

    // A second attempt shorter than the first would only fail again.
    if (secondLimit != 0 && secondLimit < firstLimit)
        return usageError ("--retry-timeout needs 0 or a whole number from the first limit (" + juce::String (firstLimit)
                           + ") to " + juce::String (maxTimeoutSeconds) + ", not " + quoted (juce::String (secondLimit)));

    // Each flag counts as 0 or 1, so two different ones make 2 and are refused, while "--list
    // --list" still makes 1. --rescan is counted too, because the other three return before it
    // would be used.
    if ((int) list + (int) excluded + (int) forget + (int) rescan > 1)
        return usageError ("--list, --excluded, --forget and --rescan go one at a time");

    if (excluded)
    {
        if (! folderArguments.isEmpty())
            return usageError ("--excluded takes no folders");

        options.action = Action::excluded;
        return options;
    }

    if (forget)
    {
        if (folderArguments.isEmpty())
            return usageError ("--forget needs the files to take off the exclude list");

        // An absolute name is kept exactly as typed; a relative one is resolved against the
        // working folder, so "a.so" in /music becomes "/music/a.so".
        for (int i = 0; i < folderArguments.size(); ++i)
        {
            const auto& argument = folderArguments[i];

            if (argument.isEmpty())
                return usageError ("empty file name");

            // The exclude list is text, and so is every path the scanner puts on it.
            if (const auto* notUtf8 = folderPathsNotUtf8[(size_t) i])
                return usageError ("--forget needs file names that are UTF-8, not " + quoted (notUtf8->escapedPath));

            // The file may be gone already: only the name has to be right.
            options.files.add (juce::File::isAbsolutePath (argument) ? argument
                                                                      : workingDirectory.getChildFile (argument).getFullPathName());
        }

        options.action = Action::forget;
        return options;
    }

    if (list)
    {
        if (! folderArguments.isEmpty())
            return usageError ("--list takes no folders");

        options.action = Action::list;
        options.json = json;
        return options;
    }

    // With no folders given the loop does not run and both folder lists stay empty, which is not
    // an error. One bad folder refuses the whole command line.
    for (int i = 0; i < folderArguments.size(); ++i)
    {
        const auto& argument = folderArguments[i];

        // An empty argument would otherwise name the working directory itself.
        if (argument.isEmpty())
            return usageError ("empty folder name");

        // Existence was settled when the arguments were read; asking juce::File here would look
        // for the escaped name. That name goes into a list of its own, since it cannot be opened
        // as a folder.
        if (const auto* notUtf8 = folderPathsNotUtf8[(size_t) i])
        {
            if (! notUtf8->exists)
                return usageError ("no such folder " + quoted (argument));

            if (! notUtf8->isFolder)
                return usageError ("not a folder " + quoted (argument));

            options.foldersNotUtf8.add (notUtf8->escapedPath);
            continue;
        }

        const auto folder = juce::File::isAbsolutePath (argument) ? juce::File (argument)
                                                                  : workingDirectory.getChildFile (argument);

        if (! folder.exists())
            return usageError ("no such folder " + quoted (argument));

        if (! folder.isDirectory())
            return usageError ("not a folder " + quoted (argument));

        options.folders.add (folder.getFullPathName());
    }

    // jobs is still 0 and formats still empty when their options were not given, which tells "not
    // given" from a choice. The two limits already have their defaults filled in.
    options.action = Action::scan;
    options.rescan = rescan;
    options.jobs = jobs;
    options.formats = formats;
    options.timeoutSeconds = firstLimit;
    options.retryTimeoutSeconds = secondLimit;
    return options;
}

// Lets the help print the scanner's own figure; parse does not apply it.
int CommandLineOptions::getDefaultJobs()
{
    return PluginScanner::getDefaultParallelFiles();
}

juce::String CommandLineOptions::getUsage()
{
    const juce::String name (programName);

    return "Usage: " + name + " [--rescan] [--formats LIST] [--jobs N] [--timeout S] [--retry-timeout S] [FOLDER...]\n"
         + "       " + name + " --list [--json]\n"
         + "       " + name + " --excluded\n"
         + "       " + name + " --forget FILE...\n"
         + "       " + name + " --help | --version\n";
}

// Limits, defaults, format names and the data folder are filled in when the text is built, so they
// follow the code. The exit codes are fixed text and have to be changed by hand along with the
// behaviour they describe.
juce::String CommandLineOptions::getHelp()
{
    // The name is made a juce::String first because + cannot join two string literals.
    return juce::String (JUCE_APPLICATION_NAME_STRING) + " " + JUCE_APPLICATION_VERSION_STRING
         + ": finds " + listFormatNames() + " plug-ins and records them in the plug-in cache.\n"
           "\n"
         + getUsage()
         + "\n"
           "Scans the given folders, or the default search folders when none is given, loading each\n"
           "plug-in file in a child process of its own. The window and the command line share one\n"
           "data folder, so they see the same cache, exclude list and file tracker:\n"
           "  " + describeDataFolder() + "\n"
           "The log goes to standard output, one line per message as it happens. On a terminal a\n"
           "progress line is drawn on standard error.\n"
           "\n"
           "Options:\n"
           "  --rescan     scan every file again, even unchanged ones (excluded files stay out)\n"
           "  --formats LIST\n"
           "               scan the formats of the comma-separated list, of " + listFormatNames() + "\n"
           "               (default " + getDefaultFormatNames().joinIntoString (",") + ")\n"
           "  --jobs N     scan N files at once, each in a child process of its own (1 to "
         + juce::String (maxJobs) + ";\n"
           "               by default as many as keep the processors busy, up to 2 x the\n"
           "               processors: here " + juce::String (getDefaultJobs()) + ")\n"
           "  --timeout S  give each file S seconds before its child is ended as hung (1 to "
         + juce::String (maxTimeoutSeconds) + ", default " + juce::String (defaultTimeoutSeconds) + ")\n"
           "  --retry-timeout S\n"
           "               give a new or changed file that timed out a second attempt of S seconds\n"
           "               (0: none; otherwise from the first limit to " + juce::String (maxTimeoutSeconds)
         + ", default " + juce::String (defaultRetryTimeoutSeconds) + ")\n"
           "  --list       print the plug-in cache as a table\n"
           "  --json       with --list: print it as a JSON array instead\n"
           "  --excluded   print the files on the exclude list\n"
           "  --forget     take the given files off the exclude list, so the next scan loads them\n"
           "  --help, -h   print this help\n"
           "  --version    print the version\n"
           "  --           take every later argument as a folder\n"
           "\n"
           "Ctrl-C stops the scan the way the window's Stop button does; a second Ctrl-C ends it at once.\n"
           "\n"
           "Exit codes:\n"
           "  0    the scan completed (files that failed are counted in its summary)\n"
           "  1    the scan could not go on, or its results could not be saved; or a file given\n"
           "       to --forget was not on the exclude list; or --list or --excluded could not read\n"
           "       a file it lists (damaged, a folder in its place, no permission)\n"
           "  2    usage error\n"
           "  3    another QV Host Plugin Scanner is running\n"
           "  130  stopped by SIGINT (Ctrl-C); 143 by SIGTERM, 129 by SIGHUP, 141 when standard\n"
           "       output was closed\n";
}
