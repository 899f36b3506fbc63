// The state files as the user meets them through the command line: the exclude list they
// edit by hand keeps its bytes and matches paths as the system names them.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/TestSupport.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"

using clitest::joined;
using clitest::messagesOf;

namespace
{
    std::string bytesOf (const juce::File& file)
    {
        const auto block = qvtest::readBytes (file);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    std::string utf8 (const juce::String& text)
    {
        return text.toStdString();
    }

    juce::StringArray filesOfCache (const juce::File& cacheFile)
    {
        juce::KnownPluginList cache;
        loadPluginCache (cache, cacheFile, {});
        juce::StringArray files;

        for (auto& type : cache.getTypes())
            files.addIfNotAlreadyThere (type.fileOrIdentifier);

        files.sort (false);
        return files;
    }
} // namespace

class CommandLineStateFiles : public clitest::CommandLineTest
{
};

//==============================================================================
TEST_F (CommandLineStateFiles, ExcludeListWithALatin1CommentStillMatchesItsUtf8PathsAndKeepsEveryByte)
{
    const auto folder =
        folderWith (juce::String::fromUTF8 ("Gr\u00fc\u00dfe"), { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);
    const auto noEntry = copied (folder, QV_FIXTURE_NO_ENTRY_VST);

    // The comment was saved by an editor that writes Latin-1; the path is UTF-8.
    const auto excludeFile = dataFile (DataFileNames::excludeList);
    const std::string original = "# r\xe9glages de Ren\xe9\n" + utf8 (trivial) + "\n";
    writeBytes (excludeFile, original);

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST scan")) << joined (messages);
    EXPECT_FALSE (messages.contains ("Scanned: " + trivial)) << joined (messages);

    // The scan's own addition goes after the owner's lines, which stay as they were.
    EXPECT_TRUE (messages.contains ("Added to exclude list: " + noEntry)) << joined (messages);
    EXPECT_EQ (bytesOf (excludeFile), original + utf8 (noEntry) + "\n");

    const auto listed = qvtest::runCli ({ "--excluded" });
    EXPECT_EQ (listed.outputLines, juce::StringArray (trivial, noEntry));

    const auto forgot = qvtest::runCli ({ "--forget", noEntry });
    EXPECT_EQ (forgot.exitCode, 0) << forgot.errorOutput;
    EXPECT_EQ (bytesOf (excludeFile), original);
}

TEST_F (CommandLineStateFiles, ExcludedPathsMatchHoweverTheyAreWritten)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3 });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);
    const auto bundle = copied (folder, QV_FIXTURE_TRIVIAL_VST3);

    // As shell completion writes a bundle, and as a hand-edited line may put a file.
    const auto excludeFile = dataFile (DataFileNames::excludeList);
    const auto bundleLine = bundle + "/";
    const auto trivialLine = folder.getParentDirectory().getFullPathName() + "//" + folder.getFileName() + "/./x/../" +
                             juce::File (trivial).getFileName();
    writeBytes (excludeFile, "# by hand\n" + utf8 (bundleLine) + "\n" + utf8 (trivialLine) + "\n");

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST scan")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST3 scan")) << joined (messages);
    EXPECT_TRUE (filesOfCache (dataFile (DataFileNames::pluginCache)).isEmpty());

    // --forget finds each line by the file it names, written either way.
    const auto forgotBundle = qvtest::runCli ({ "--forget", bundle });
    EXPECT_EQ (forgotBundle.exitCode, 0) << forgotBundle.errorOutput;
    EXPECT_EQ (bytesOf (excludeFile), "# by hand\n" + utf8 (trivialLine) + "\n");

    const auto forgotTrivial = qvtest::runCli ({ "--forget", trivial + "/" });
    EXPECT_EQ (forgotTrivial.exitCode, 0) << forgotTrivial.errorOutput;
    EXPECT_EQ (bytesOf (excludeFile), "# by hand\n");

    const auto again = messagesOf (qvtest::runCli ({ folder.getFullPathName() }).outputLines);
    EXPECT_TRUE (again.contains ("Scanned: " + trivial)) << joined (again);
    EXPECT_TRUE (again.contains ("Scanned: " + bundle)) << joined (again);
}

TEST_F (CommandLineStateFiles, LetterCaseTellsTwoPluginFilesApart)
{
    const auto folder = plugins.getFile().getChildFile ("cased");
    folder.createDirectory();
    const auto lower = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "reverb.so").getFullPathName();
    const auto upper = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Reverb.so").getFullPathName();

    ASSERT_EQ (qvtest::runCli ({ folder.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (filesOfCache (dataFile (DataFileNames::pluginCache)), juce::StringArray (upper, lower));

    writeBytes (dataFile (DataFileNames::excludeList), utf8 (lower) + "\n");

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (messages.contains ("Removed 1 excluded plugins from cache")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST scan")) << joined (messages);
    EXPECT_EQ (filesOfCache (dataFile (DataFileNames::pluginCache)), juce::StringArray (upper));

    const auto notListed = qvtest::runCli ({ "--forget", upper });
    EXPECT_EQ (notListed.exitCode, 1);
    EXPECT_EQ (notListed.errorOutput, upper + " is not on the exclude list\n");
    EXPECT_EQ (bytesOf (dataFile (DataFileNames::excludeList)), utf8 (lower) + "\n");
}

TEST_F (CommandLineStateFiles, AFailedWriteOfTheExcludeListEndsTheScanWithOne)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST });
    ASSERT_TRUE (dataFile (DataFileNames::excludeList).getChildFile ("keep").create());

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 1) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (messages.contains ("ERROR: Failed to write to exclude list file")) << joined (messages);
    EXPECT_TRUE (messages.contains ("=== Scan complete ===")) << joined (messages);
}
