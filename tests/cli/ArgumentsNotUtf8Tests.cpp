// Arguments, environment values and working folders whose bytes are not UTF-8 (a folder
// unpacked from a Latin-1 archive), given to the real command line. JUCE's string code takes
// every byte for UTF-8: such a name made the program hang, crash, or scan a folder's plug-ins
// under names that do not exist and take them out of the cache again in the same scan.

#include "CliProcess.h"
#include "CommandLineTest.h"

#include "cli/CommandLineOptions.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

using clitest::joined;
using clitest::messagesOf;

namespace
{
    /** "\xNN" for every byte from 0x80 on: how the program writes the bytes of these tests,
        none of which is part of a UTF-8 character.
    */
    juce::String escaped (const std::string& bytes)
    {
        juce::String text;

        for (const auto byte : bytes)
        {
            const auto value = static_cast<unsigned char> (byte);
            text += value < 0x80 ? juce::String::charToString ((juce::juce_wchar)value)
                                 : "\\x" + juce::String::toHexString ((int)value).paddedLeft ('0', 2);
        }

        return text;
    }

    /** The names in the folder, as bytes (JUCE cannot list names that are not UTF-8). */
    std::vector<std::string> namesIn (const std::string& folder)
    {
        std::vector<std::string> names;

        if (auto* directory = ::opendir (folder.c_str()))
        {
            while (const auto* entry = ::readdir (directory))
                if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                    names.push_back (entry->d_name);

            ::closedir (directory);
        }

        return names;
    }

    const std::string latin1Folder = "caf\xe9";
} // namespace

class ArgumentsNotUtf8 : public clitest::CommandLineTest
{
protected:
    /** <plugins>/caf<e9>/vst, holding a copy of the trivial VST plug-in, as bytes. */
    std::string makeLatin1Folder()
    {
        const auto root = plugins.getFile().getFullPathName().toStdString();
        const auto folder = root + "/" + latin1Folder + "/vst";
        EXPECT_EQ (::mkdir ((root + "/" + latin1Folder).c_str(), 0755), 0);
        EXPECT_EQ (::mkdir (folder.c_str(), 0755), 0);

        const auto copy = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, plugins.getFile());
        EXPECT_EQ (std::rename (copy.getFullPathName().toRawUTF8(), (folder + "/Trivial.so").c_str()), 0);
        return folder;
    }
};

// A search folder so named, however it is given, is left out with the line the walk gives such
// a name, once; nothing in it is loaded, and nothing of it reaches the cache. Folders given on
// the command line replace the default ones even when none of them can be scanned.
TEST_F (ArgumentsNotUtf8, SearchFoldersAreLeftOutWithOneLine)
{
    const auto folder = makeLatin1Folder();
    const auto root = plugins.getFile().getFullPathName();
    const auto rootBytes = root.toStdString();
    const auto good = folderWith ("good", { QV_FIXTURE_TRIVIAL_VST3 });
    const auto goodPlugin = copied (good, QV_FIXTURE_TRIVIAL_VST3);
    const auto emptyFolder = plugins.getFile().getChildFile ("empty");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string workingDirectory;
        juce::String leftOut;
        bool scansTheGoodFolder;
    };

    const std::vector<Case> cases{
        { "an argument, with a double slash",
          { rootBytes + "/" + latin1Folder + "//vst" },
          {},
          {},
          escaped (folder),
          false },
        { "a relative argument", { latin1Folder + "/vst" }, {}, rootBytes, escaped (folder), false },
        { "a relative argument in a working folder that is not UTF-8",
          { "vst" },
          {},
          rootBytes + "/" + latin1Folder,
          escaped (folder),
          false },
        { "an entry of VST_PATH",
          {},
          { { "VST_PATH", rootBytes + "/" + latin1Folder + "//vst:" + good.getFullPathName().toStdString() },
            { "LXVST_PATH", emptyFolder.getFullPathName().toStdString() } },
          {},
          escaped (folder),
          true },
        { "an entry of LXVST_PATH under ~",
          {},
          { { "VST_PATH", good.getFullPathName().toStdString() }, { "LXVST_PATH", "~/" + latin1Folder } },
          {},
          home + "/caf\\xe9",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (dataFile (DataFileNames::pluginCache).deleteFile());
        ASSERT_TRUE (dataFile (DataFileNames::fileTracker).deleteFile());

        qvtest::CliProcessOptions options;
        options.argumentBytes = c.arguments;
        options.environmentBytes = c.environment;
        options.workingDirectoryBytes = c.workingDirectory;
        const auto run = qvtest::runCli ({}, 60000, options);
        ASSERT_TRUE (run.finished) << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.errorOutput;

        const auto messages = messagesOf (run.outputLines);
        const juce::String leftOutLine = "Left out of the scan (name is not UTF-8): " + c.leftOut;
        const auto first = messages.indexOf (leftOutLine);
        EXPECT_GE (first, 0) << joined (messages);
        EXPECT_LT (messages.indexOf (leftOutLine, false, first + 1), 0) << "said twice:\n" << joined (messages);

        for (auto& message : messages)
            EXPECT_TRUE (message == leftOutLine || ! message.contains ("caf")) << message;

        if (c.scansTheGoodFolder)
            EXPECT_TRUE (messages.contains ("Scanned: " + goodPlugin)) << joined (messages);
        else
            EXPECT_FALSE (messages.joinIntoString ("\n").contains ("Scanned: ")) << "the default folders were scanned";

        EXPECT_FALSE (dataFile (DataFileNames::pluginCache).loadFileAsString().contains ("caf"));
    }
}

// Any other argument so named is a usage error that shows its bytes, as an unknown option or
// a number or name that is wrong is.
TEST_F (ArgumentsNotUtf8, OtherArgumentsAreUsageErrors)
{
    const auto folder = makeLatin1Folder();
    std::string highBytes;

    for (int byte = 0x80; byte <= 0xff; ++byte)
        highBytes += static_cast<char> (byte);

    struct Case
    {
        std::vector<std::string> arguments;
        juce::String error;
    };

    const std::vector<Case> cases{
        { { "--timeout=o" + highBytes },
          "--timeout needs a whole number from 1 to 600, not 'o" + escaped (highBytes) + "'" },
        { { "--timeout", "o\xe9" }, "--timeout needs a whole number from 1 to 600, not 'o\\xe9'" },
        { { "--jobs", "\xd1//" }, "--jobs needs a whole number from 1 to 64, not '\\xd1//'" },
        { { "--lis\xe9t" }, "unknown option '--lis\\xe9t'" },
        { { "--forget", folder + "/Trivial.so" },
          "--forget needs file names that are UTF-8, not '" + escaped (folder) + "/Trivial.so'" },
        { { folder + "/Gone" }, "no such folder '" + escaped (folder) + "/Gone'" },
        { { folder + "/Trivial.so" }, "not a folder '" + escaped (folder) + "/Trivial.so'" },
        { { "--list", folder }, "--list takes no folders" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error.toStdString());
        qvtest::CliProcessOptions options;
        options.argumentBytes = c.arguments;
        const auto run = qvtest::runCli ({}, 30000, options);
        ASSERT_TRUE (run.finished);
        EXPECT_EQ (run.exitCode, 2) << run.errorOutput;
        EXPECT_EQ (run.errorOutput.upToFirstOccurrenceOf ("\n", false, false),
                   juce::String (CommandLineOptions::programName) + ": " + c.error);
        EXPECT_TRUE (run.output.isEmpty()) << run.output;
    }

    EXPECT_FALSE (data.getDataFolder().exists()) << "a usage error wrote to the data folder";
}

// XDG_CONFIG_HOME, or HOME without it, naming a folder so named leaves the program without a
// data folder, as when neither is set: every command that needs one says so and exits 1, and
// nothing is written anywhere (not even under HOME for a bad XDG_CONFIG_HOME).
TEST_F (ArgumentsNotUtf8, AConfigOrHomeFolderSoNamedMeansNoDataFolder)
{
    const qvtest::TemporaryFolder root;
    const auto rootBytes = root.getFile().getFullPathName().toStdString();
    const auto good = folderWith ("good", { QV_FIXTURE_TRIVIAL_VST });
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    struct Case
    {
        const char* variable;
        std::string value;
        bool configHomeSet;
    };

    for (const auto& c : { Case{ "XDG_CONFIG_HOME", rootBytes + "/c\xe9//x", true },
                           Case{ "HOME", rootBytes + "/h\xe9\xf0//x", false } })
    {
        std::optional<qvtest::ScopedEnvironmentVariable> noConfigHome;

        if (! c.configHomeSet)
            noConfigHome.emplace ("XDG_CONFIG_HOME", std::nullopt);

        for (const auto& command : { juce::StringArray{ "--list" }, juce::StringArray{ "--excluded" },
                                     juce::StringArray{ "--forget", good.getFullPathName() + "/Trivial.so" },
                                     juce::StringArray{ good.getFullPathName() } })
        {
            SCOPED_TRACE (std::string (c.variable) + ", " + command.joinIntoString (" ").toStdString());
            qvtest::CliProcessOptions options;
            options.environmentBytes = { { c.variable, c.value } };
            const auto run = qvtest::runCli (command, 30000, options);
            ASSERT_TRUE (run.finished);
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_EQ (run.errorOutput, "ERROR: Cannot find the data folder: " + juce::String (c.variable) +
                                            " names a folder whose name is not UTF-8 (" + escaped (c.value) + ")\n");
        }

        EXPECT_TRUE (namesIn (rootBytes).empty()) << c.variable << ": something was written beside it";
        EXPECT_TRUE (juce::File (home).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
            << c.variable << ": something was written to HOME";
    }

    EXPECT_FALSE (data.getDataFolder().exists());
}
