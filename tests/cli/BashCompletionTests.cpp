// The command line's bash completion, loaded as bash-completion loads it and asked as bash asks
// when the user presses Tab: COMP_WORDS holds the words so far, the last one being completed.

#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "CliProcess.h"

#include "state/DataFolder.h"

namespace
{
    const juce::String bashCompletionLibrary { "/usr/share/bash-completion/bash_completion" };

    // $1 is the completion file, the rest are the words; prints what the completion offers.
    const juce::String completeScript { R"(source /usr/share/bash-completion/bash_completion
source "$1"; shift
COMP_WORDS=(qv-host-plugin-scanner-cli "$@")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
_qv_host_plugin_scanner_cli qv-host-plugin-scanner-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}")" };

    /** What the completion offers for the words after the program's name, sorted. */
    juce::StringArray complete (const juce::StringArray& words)
    {
        juce::StringArray arguments { "/bin/bash", "-c", completeScript, "bash", QV_BASH_COMPLETION };
        arguments.addArray (words);

        const auto run = qvtest::runProcess (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.stdErr;
        EXPECT_TRUE (run.stdErr.isEmpty()) << run.stdErr;

        auto offered = juce::StringArray::fromLines (run.stdOut);
        offered.removeEmptyStrings();
        offered.sort (false);
        return offered;
    }

    juce::StringArray sorted (juce::StringArray strings)
    {
        strings.sort (false);
        return strings;
    }

    /** The options that --help lists: the first words of the lines under "Options:". */
    juce::StringArray readOptionsFromHelp (const juce::String& help)
    {
        juce::StringArray options;
        bool inOptions = false;

        for (auto& line : juce::StringArray::fromLines (help))
        {
            if (line == "Options:")
                inOptions = true;
            else if (line.isEmpty())
                inOptions = false;
            else if (inOptions && line.startsWith ("  -"))
            {
                // "  --help, -h   print this help": the names, up to the gap before the text.
                const auto names = line.trim().upToFirstOccurrenceOf ("  ", false, false);

                for (auto& option : juce::StringArray::fromTokens (names, ",", {}))
                    options.add (option.trim().upToFirstOccurrenceOf (" ", false, false));
            }
        }

        return options;
    }
}

class BashCompletion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (bashCompletionLibrary).existsAsFile())
            << "scripts/bootstrap.sh installs bash-completion";
    }

    qvtest::TemporaryDataFolder data;
};

TEST_F (BashCompletion, OffersTheOptionsThatHelpLists)
{
    const auto help = qvtest::runProcess ({ qvtest::getCommandLineExecutable().getFullPathName(), "--help" });
    ASSERT_EQ (help.exitCode, 0);
    const auto options = readOptionsFromHelp (help.stdOut);
    ASSERT_TRUE (options.contains ("--forget")) << help.stdOut;

    EXPECT_EQ (complete ({ "-" }), sorted (options));
}

TEST_F (BashCompletion, CompletesWhatEachPlaceTakes)
{
    qvtest::TemporaryFolder folder;
    const auto base = folder.getFile().getFullPathName() + "/";
    folder.getFile().getChildFile ("Plugins").createDirectory();
    folder.getFile().getChildFile ("Presets").createDirectory();
    folder.getFile().getChildFile ("Reverb.so").create();

    struct Case
    {
        juce::StringArray words;
        juce::StringArray offered;
    };

    const Case cases[] = {
        { { "--re" },                         { "--rescan", "--retry-timeout" } },
        { { "--jobs", "" },                   {} },                                     // a number
        { { "--timeout=" },                   {} },
        { { "--retry-timeout", "3" },         {} },
        { { "--formats", "" },                { "VST", "VST3", "LV2" } },
        { { "--formats=V" },                  { "VST", "VST3" } },
        { { "--formats", "VST3,l" },          {} },                                     // names as the cache gives them
        { { "--formats", "VST3,L" },          { "VST3,LV2" } },                         // one name after another
        { { base },                           { base + "Plugins", base + "Presets" } }, // folders, no files
        { { "--rescan", base + "Pl" },        { base + "Plugins" } },
        { { "--", base + "Pr" },              { base + "Presets" } },
        { { "--list", "" },                   {} },                                     // takes no folders
        { { "--excluded", "" },               {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (complete (c.words), sorted (c.offered)) << c.words.joinIntoString (" ");
}

// The list is the user's to edit: comments, blank lines, stray spaces and line ends from other
// systems are all there, and a path may hold a space, which the command line must get escaped.
TEST_F (BashCompletion, ForgetOffersThePathsOnTheExcludeList)
{
    const auto excludeList = data.getDataFolder().getChildFile (DataFileNames::excludeList);
    ASSERT_TRUE (excludeList.getParentDirectory().createDirectory());
    const std::string bytes { "\xef\xbb\xbf/usr/lib/vst/Hung.so\n"
                              "# /usr/lib/vst/Commented.so\n"
                              "\n"
                              "  /opt/vst3/Two Words.vst3  \r\n"
                              "relative/Ignored.so\n"
                              "/opt/vst/Last.so" };
    ASSERT_TRUE (excludeList.replaceWithData (bytes.data(), bytes.size()));

    const auto cli = qvtest::getCommandLineExecutable().getFullPathName();
    const auto excluded = qvtest::runProcess ({ cli, "--excluded" });
    ASSERT_EQ (excluded.exitCode, 0) << excluded.stdErr;
    ASSERT_EQ (sorted (juce::StringArray::fromLines (excluded.stdOut.trimEnd())),
               sorted ({ "/usr/lib/vst/Hung.so", "/opt/vst3/Two Words.vst3", "/opt/vst/Last.so" }));

    const juce::StringArray offered { "/usr/lib/vst/Hung.so", "/opt/vst3/Two\\ Words.vst3", "/opt/vst/Last.so" };

    EXPECT_EQ (complete ({ "--forget", "" }), sorted (offered));
    EXPECT_EQ (complete ({ "--forget", "/opt/vst" }), sorted ({ "/opt/vst3/Two\\ Words.vst3", "/opt/vst/Last.so" }));
    EXPECT_EQ (complete ({ "--forget", "/opt/vst3/Two\\ W" }), juce::StringArray { "/opt/vst3/Two\\ Words.vst3" });
    EXPECT_EQ (complete ({ "--forget", "/usr/lib/vst/Hung.so", "/opt/vst/" }), juce::StringArray { "/opt/vst/Last.so" });

    // What it offers, typed into a shell as offered, takes every file off the list.
    const auto forget = qvtest::runProcess ({ "/bin/sh", "-c", "exec \"$0\" --forget " + offered.joinIntoString (" "), cli });
    EXPECT_EQ (forget.exitCode, 0) << forget.stdOut << forget.stdErr;
    EXPECT_EQ (complete ({ "--forget", "" }), juce::StringArray());
}

TEST_F (BashCompletion, ForgetFollowsXdgConfigHomeAndItsFallback)
{
    // A relative XDG_CONFIG_HOME does not count, by the XDG rules: ~/.config it is.
    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    const auto homeList = home.getChildFile (".config/QV/Host").getChildFile (DataFileNames::excludeList);
    ASSERT_TRUE (homeList.getParentDirectory().createDirectory());
    ASSERT_TRUE (homeList.replaceWithText ("/usr/lib/vst/InHome.so\n"));

    {
        qvtest::ScopedEnvironmentVariable relative ("XDG_CONFIG_HOME", juce::String ("relative/config"));
        EXPECT_EQ (complete ({ "--forget", "" }), juce::StringArray { "/usr/lib/vst/InHome.so" });
    }
    {
        qvtest::ScopedEnvironmentVariable unset ("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ (complete ({ "--forget", "" }), juce::StringArray { "/usr/lib/vst/InHome.so" });
    }

    // Set to an absolute folder, it is the only place looked in.
    EXPECT_EQ (complete ({ "--forget", "" }), juce::StringArray());
}
