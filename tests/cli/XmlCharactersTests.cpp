// A plug-in may name itself with any character, but XML 1.0 cannot hold most control
// characters, not even written as "&#1;": one such name made the whole cache unreadable to
// libxml2's and Python's parsers, which hosts read it with. The real command line scans such
// plug-ins, and Python's strict parser reads the cache it leaves.

#include "CliProcess.h"
#include "CommandLineTest.h"

#include "../support/Processes.h"

using clitest::joined;
using clitest::messagesOf;

namespace
{
    /** Reads the cache with Python's XML parser, which refuses any character XML 1.0 cannot
        hold, and prints each plug-in's name, vendor and version as ASCII JSON, sorted.
    */
    const char* const readCacheStrictly = R"(import json, sys, xml.etree.ElementTree as tree
plugins = tree.parse (sys.argv[1]).getroot().iter ("PLUGIN")
print (json.dumps (sorted ([p.get ("name"), p.get ("manufacturer"), p.get ("version")] for p in plugins)))
)";
}

class XmlCharacters : public clitest::CommandLineTest
{
};

// Such characters in what a plug-in says of itself become U+FFFD, and the file gets one line
// for it. A file whose path holds one is left out with a line of its own, since the cache would
// name it. A line feed, which XML can hold, stays in the name it is in.
TEST_F (XmlCharacters, TheCacheKeepsOnlyWhatXmlCanHold)
{
    const auto folder = folderWith ("odd", { QV_FIXTURE_CONTROL_CHARACTERS_VST3, QV_FIXTURE_ODD_NAME_VST3 });
    const auto control = copied (folder, QV_FIXTURE_CONTROL_CHARACTERS_VST3);
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder.getChildFile ("Ctrl\x01" "Folder"));
    qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Esc\x1b" "ape.so");

    const auto replacedLine = "Replaced characters XML cannot hold in the description of: " + control;
    const juce::StringArray leftOutLines {
        "Left out of the scan (character XML cannot hold in its path): " + folder.getFullPathName() + "/Ctrl\\x01Folder/Trivial.so",
        "Left out of the scan (character XML cannot hold in its path): " + folder.getFullPathName() + "/Esc\\x1bape.so",
    };

    const auto first = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (first.finished);
    EXPECT_EQ (first.exitCode, 0) << first.errorOutput;
    const auto messages = messagesOf (first.outputLines);

    for (auto& line : leftOutLines)
        EXPECT_TRUE (messages.contains (line)) << line << "\n" << joined (messages);

    const auto replaced = messages.indexOf (replacedLine);
    EXPECT_GE (replaced, 0) << joined (messages);
    EXPECT_LT (messages.indexOf (replacedLine, false, replaced + 1), 0) << "said twice:\n" << joined (messages);

    for (auto& message : messages)
        EXPECT_FALSE (message.startsWith ("Replaced characters") && message != replacedLine) << message;

    const auto read = qvtest::runProcess ({ "/usr/bin/python3", "-c", readCacheStrictly,
                                            dataFile (DataFileNames::pluginCache).getFullPathName() });
    ASSERT_TRUE (read.started);
    EXPECT_EQ (read.exitCode, 0) << read.stdErr;
    EXPECT_EQ (read.stdOut.trimEnd(), R"([["Control\ufffdCharacters\ufffd[31m", "QV\ufffdFixtures\ufffd", "1.0.0\ufffd"], )"
                                      R"(["Odd\nName & <Tag> \"Double\" 'Single'", "QV Fixtures", "1.0.0"]])");

    // The next scan reads that cache as its own, and leaves out the same paths again.
    const auto again = qvtest::runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (again.finished);
    EXPECT_EQ (again.exitCode, 0) << again.errorOutput;
    const auto messagesAgain = messagesOf (again.outputLines);

    for (auto& line : leftOutLines)
        EXPECT_TRUE (messagesAgain.contains (line)) << line << "\n" << joined (messagesAgain);

    for (auto& message : messagesAgain)
        EXPECT_FALSE (message.containsIgnoreCase ("damaged") || message.startsWith ("Removed from cache")) << message;

    EXPECT_TRUE (messagesAgain.contains ("Total plugins in cache: 2")) << joined (messagesAgain);
}
