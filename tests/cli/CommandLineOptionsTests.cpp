/*
 * Checks how CommandLineOptions::parse turns an argument list into an action and its settings,
 * without starting the scanner. Most tests walk a table: each row holds the arguments and the
 * expected fields, and a marker value stands for a usage error. Relative names are resolved
 * against the folder passed as the second argument, here a temporary one, so the results do not
 * depend on the working directory. A refused command line must give Action::usageError together
 * with a message, and the option tests also require that message to name the option at fault.
 */
#include "../support/TestSupport.h"

#include "cli/CommandLineOptions.h"
#include "platform/UsableProcessors.h"

using Action = CommandLineOptions::Action;

// Each row is checked on all four fields, so a row that expects an error also expects json to be
// false and folders to be empty. The "--forget a" row expects no folders either: its argument goes
// into options.files, which the next test reads.
TEST (CommandLineOptions, ReadsWhatEachCommandLineAsksFor)
{
    qvtest::TemporaryFolder work;
    const auto root = work.getFile();

    // The folders have to exist, since a scan of a missing one is a usage error. That is why "--"
    // followed by "--list" fails here while "--" followed by "-dash" is a scan: only the second
    // name was created.
    for (auto name : { "a", "b", "-dash", "with space" })
        root.getChildFile (name).createDirectory();

    const auto a = root.getChildFile ("a").getFullPathName();
    const auto b = root.getChildFile ("b").getFullPathName();

    const struct
    {
        juce::StringArray arguments;
        Action action;
        bool json;
        juce::StringArray folders;
    } cases[] = {
        { {}, Action::scan, false, {} },
        { { "a", "b", "a" }, Action::scan, false, { a, b, a } },            // relative, in order, duplicates kept
        { { b, "./a/" }, Action::scan, false, { b, a } },                   // absolute as given, relative tidied
        { { "with space" }, Action::scan, false, { root.getChildFile ("with space").getFullPathName() } },
        { { "--", "-dash" }, Action::scan, false, { root.getChildFile ("-dash").getFullPathName() } },
        { { "--list" }, Action::list, false, {} },
        { { "--json", "--list" }, Action::list, true, {} },
        { { "--list", "--frob", "--help" }, Action::help, false, {} },      // help wins over everything
        { { "-h" }, Action::help, false, {} },
        { { "missing", "--version" }, Action::version, false, {} },
        { { "--", "--list" }, Action::usageError, false, {} },              // after "--" it is a folder name
        { { "-" }, Action::usageError, false, {} },
        { { "--excluded" }, Action::excluded, false, {} },
        { { "--excluded", "a" }, Action::usageError, false, {} },
        { { "--forget" }, Action::usageError, false, {} },                  // forget what?
        { { "--forget", "a" }, Action::forget, false, {} },
        { { "--rescan", "--list" }, Action::usageError, false, {} },
        { { "--excluded", "--forget", "a" }, Action::usageError, false, {} },
        { { "--rescan", "a" }, Action::scan, false, { a } },
    };

    for (auto& c : cases)
    {
        // Names the row in every failure message. The checks are EXPECT rather than ASSERT, so one
        // wrong row does not hide the results of those after it.
        const auto what = c.arguments.joinIntoString (" ");
        const auto options = CommandLineOptions::parse (c.arguments, root);

        EXPECT_EQ (options.action, c.action) << what << ": " << options.error;
        EXPECT_EQ (options.json, c.json) << what;
        EXPECT_EQ (options.folders, c.folders) << what << ": " << options.folders.joinIntoString (", ");
        // Compares two booleans, so it works both ways: a usage error without a message fails, and
        // so does a message left behind by an accepted command line.
        EXPECT_EQ (options.error.isNotEmpty(), c.action == Action::usageError) << what;
        EXPECT_FALSE (options.error.containsAnyOf ("\r\n")) << what << ": the message is one line";
    }
}

// None of the named files is created, so parse must accept them without looking for them on disk,
// unlike the folders of a scan.
TEST (CommandLineOptions, ForgetTakesFilesThatMayBeGoneAndRescanIsAScanOption)
{
    qvtest::TemporaryFolder work;
    const auto root = work.getFile();

    const auto forget = CommandLineOptions::parse ({ "--forget", "gone.so", "/usr/lib/vst/Old.so", "--", "-dash.so" }, root);
    EXPECT_EQ (forget.action, Action::forget) << forget.error;
    // An absolute path is taken as the system reads it (on Windows, on the current drive).
    const juce::StringArray expected { root.getChildFile ("gone.so").getFullPathName(),
                                       juce::File ("/usr/lib/vst/Old.so").getFullPathName(),
                                       root.getChildFile ("-dash.so").getFullPathName() };
    EXPECT_EQ (forget.files, expected);

    EXPECT_TRUE (CommandLineOptions::parse ({ "--rescan" }, root).rescan);
    EXPECT_FALSE (CommandLineOptions::parse (juce::StringArray(), root).rescan);
}

// Accepts 1 to 64, with 65 and 0 as the first refused values on either side, and only for a scan:
// the same valid "2" is refused beside --list or --forget.
TEST (CommandLineOptions, JobsTakesAWholeNumberForAScan)
{
    qvtest::TemporaryFolder work;
    const auto root = work.getFile();

    const struct
    {
        juce::StringArray arguments;
        // 0 means the option was not given, which is why a typed "0" has to be refused instead of
        // being read as the default.
        int jobs; // -1: a usage error
    } cases[] = {
        { {}, 0 },
        { { "--jobs", "3" }, 3 },
        { { "--jobs=1" }, 1 },
        { { "--rescan", "--jobs", "64" }, 64 },
        { { "--jobs", "2", "--jobs", "5" }, 5 },    // the last one counts
        { { "--jobs" }, -1 },
        { { "--jobs", "0" }, -1 },
        { { "--jobs", "65" }, -1 },
        { { "--jobs", "4x" }, -1 },
        { { "--jobs", "-2" }, -1 },
        { { "--jobs=" }, -1 },
        { { "--jobs", "99999999999" }, -1 },
        { { "--list", "--jobs", "2" }, -1 },
        { { "--forget", "a.so", "--jobs", "2" }, -1 },
    };

    for (auto& c : cases)
    {
        const auto what = c.arguments.joinIntoString (" ");
        const auto options = CommandLineOptions::parse (c.arguments, root);

        if (c.jobs < 0)
        {
            EXPECT_EQ (options.action, Action::usageError) << what;
            EXPECT_TRUE (options.error.contains ("--jobs")) << what << ": " << options.error;
        }
        else
        {
            EXPECT_EQ (options.action, Action::scan) << what << ": " << options.error;
            EXPECT_EQ (options.jobs, c.jobs) << what;
        }
    }

    // Computed from the machine the test runs on, so it holds anywhere: one usable processor gives
    // 2, eight give 16.
    EXPECT_EQ (CommandLineOptions::getDefaultJobs(), 2 * countUsableProcessors());
}

// The first limit runs from 1 to 600 and the second from 0 to 600. Without --retry-timeout the
// second is the larger of 30 and the first, so 45 gives 45 and 1 gives 30. A given second limit
// below the first is refused, as 7 is against the default 8; 0 is the one exception.
TEST (CommandLineOptions, TimeLimitsTakeWholeSecondsAndTheSecondIsNeverShorterThanTheFirst)
{
    qvtest::TemporaryFolder work;

    const struct
    {
        juce::StringArray arguments;
        int timeout, retryTimeout; // -1, -1: a usage error naming the option
        const char* option;
    } cases[] = {
        { {}, 8, 30, "" },
        { { "--timeout", "1" }, 1, 30, "" },
        { { "--timeout=600", "--retry-timeout=600" }, 600, 600, "" },
        { { "--timeout", "45" }, 45, 45, "" }, // the default second limit grows with the first
        { { "--retry-timeout", "0" }, 8, 0, "" },
        { { "--timeout", "10", "--retry-timeout", "10" }, 10, 10, "" },
        { { "--timeout", "0" }, -1, -1, "--timeout" },
        { { "--timeout", "601" }, -1, -1, "--timeout" },
        { { "--timeout", "1.5" }, -1, -1, "--timeout" },
        { { "--timeout" }, -1, -1, "--timeout" },
        { { "--timeout", "-3" }, -1, -1, "--timeout" },
        { { "--retry-timeout", "601" }, -1, -1, "--retry-timeout" },
        { { "--retry-timeout", "7" }, -1, -1, "--retry-timeout" },
        { { "--timeout", "20", "--retry-timeout", "19" }, -1, -1, "--retry-timeout" },
        { { "--list", "--timeout", "5" }, -1, -1, "--timeout" },
    };

    for (auto& c : cases)
    {
        const auto what = c.arguments.joinIntoString (" ");
        const auto options = CommandLineOptions::parse (c.arguments, work.getFile());

        if (c.timeout < 0)
        {
            EXPECT_EQ (options.action, Action::usageError) << what;
            // The two option names cannot be mistaken for each other here: "--retry-timeout" has a
            // single dash before "timeout", so it does not contain "--timeout".
            EXPECT_TRUE (options.error.contains (c.option)) << what << ": " << options.error;
        }
        else
        {
            EXPECT_EQ (options.action, Action::scan) << what << ": " << options.error;
            EXPECT_EQ (options.timeoutSeconds, c.timeout) << what;
            EXPECT_EQ (options.retryTimeoutSeconds, c.retryTimeout) << what;
        }
    }
}

// Repeated options add up here, whereas the last --jobs wins. Duplicates are dropped, and one bad
// entry, such as the empty one after the comma in "VST,", refuses the whole list.
TEST (CommandLineOptions, FormatsTakesAListOfTheFormatsScannedHere)
{
    qvtest::TemporaryFolder work;
    const auto root = work.getFile();

    const struct
    {
        juce::StringArray arguments;
        // An empty list cannot mark the error, because it already means that no formats were
        // named.
        juce::StringArray formats; // { "!" }: a usage error
    } cases[] = {
        { {}, {} },                                         // the default formats
        { { "--formats", "VST3" }, { "VST3" } },
        { { "--formats=VST3,VST" }, { "VST3", "VST" } },
        { { "--formats", "VST,VST" }, { "VST" } },
        { { "--formats", "VST", "--formats", "VST3" }, { "VST", "VST3" } },
        { { "--formats" }, { "!" } },
        { { "--formats=" }, { "!" } },
        { { "--formats", "VST," }, { "!" } },
        { { "--formats", "VST,,VST3" }, { "!" } },
        { { "--formats", "vst3" }, { "!" } },               // names as the cache gives them
        { { "--formats", " VST" }, { "!" } },
        { { "--formats", "AU" }, { "!" } },
        { { "--formats", "LADSPA,VST" }, { "!" } },
        { { "--list", "--formats", "VST" }, { "!" } },
        { { "--excluded", "--formats", "VST" }, { "!" } },
        { { "--forget", "a.so", "--formats", "VST" }, { "!" } },
    };

    for (auto& c : cases)
    {
        const auto what = c.arguments.joinIntoString (" ");
        const auto options = CommandLineOptions::parse (c.arguments, root);

        if (c.formats == juce::StringArray ("!"))
        {
            EXPECT_EQ (options.action, Action::usageError) << what;
            EXPECT_TRUE (options.error.contains ("--formats")) << what << ": " << options.error;
        }
        else
        {
            EXPECT_EQ (options.action, Action::scan) << what << ": " << options.error;
            // The comparison is sensitive to order, so "VST3,VST" must stay in the order typed.
            EXPECT_EQ (options.formats, c.formats) << what << ": " << options.formats.joinIntoString (",");
        }
    }
}
