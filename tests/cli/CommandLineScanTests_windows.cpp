// The Windows command-line scanner as a user runs it: the real program, the Windows fixture
// plug-ins copied to a drive-letter folder, real scan children, and the real data folder,
// %APPDATA%\QV\Host (in the tests' own Wine prefix).

#include "CommandLineTest.h"
#include "../support/TestSupport.h"
#include "../support/WindowsProcesses_windows.h"

#include "state/DataFolder.h"

#include <aclapi.h>
#include <sddl.h>


using clitest::joined;

namespace
{
    juce::File getCommandLineExecutable()
    {
        return juce::File (QV_CLI_EXECUTABLE);
    }

    /** The messages of the output's lines; a line without its stamp fails the test. */
    juce::StringArray messagesOf (const juce::String& output)
    {
        auto lines = juce::StringArray::fromLines (output);
        lines.removeEmptyStrings();
        return clitest::messagesOf (lines);
    }

    qvtest::ProgramRun runCli (juce::StringArray arguments)
    {
        arguments.insert (0, getCommandLineExecutable().getFullPathName());
        return qvtest::runProgram (arguments, 120000);
    }

    /** The text as a JSON string holds it (without the quotes), for paths: backslashes doubled. */
    juce::String asInJson (const juce::String& path)
    {
        return path.replace ("\\", "\\\\");
    }
}

class CommandLine : public clitest::CommandLineTest
{
};

TEST_F (CommandLine, DataFolderIsTheRoamingAppDataFolder)
{
    const auto appData = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    ASSERT_TRUE (appData.isNotEmpty());
    EXPECT_EQ (data.getDataFolder().getFullPathName(), appData + "\\QV\\Host");
    EXPECT_EQ (::getDataFolder(), data.getDataFolder());
}

// The real program refuses LV2 as a usage error before it touches the data folder.
TEST_F (CommandLine, FormatsLV2IsAUsageErrorOnWindows)
{
    const auto run = runCli ({ "--formats", "VST3,LV2" });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.stdErr.startsWith ("qv-host-plugin-scanner-cli: LV2 is scanned on Linux only")) << run.stdErr;
    EXPECT_FALSE (data.getDataFolder().exists());
}

// A whole scan writes its files into %APPDATA%\QV\Host with Windows paths in them; a second
// scan skips every file that has not changed and passes over the excluded one, while the
// crashing plug-in is tried again.
TEST_F (CommandLine, ScanWritesTheStateFilesWithWindowsPathsAndARescanSkipsWhatIsUnchanged)
{
    const auto folder = folderWith ("mixed", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_SEGFAULT_VST, QV_FIXTURE_NO_ENTRY_VST,
                                               QV_FIXTURE_TRIVIAL_VST3, QV_FIXTURE_THREE_CLASS_VST3 });
    ASSERT_TRUE (folder.getFullPathName().startsWith ("C:\\")) << folder.getFullPathName();
    const auto crashing = copied (folder, QV_FIXTURE_SEGFAULT_VST);
    const auto notAPlugin = copied (folder, QV_FIXTURE_NO_ENTRY_VST);

    const auto first = runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (first.started);
    ASSERT_FALSE (first.timedOut);
    EXPECT_EQ (first.exitCode, 0) << first.stdErr;

    const auto messages = messagesOf (first.stdOut);
    EXPECT_TRUE (messages.contains ("Scanner process crashed (exit -1073741819): " + crashing)) << joined (messages);
    EXPECT_TRUE (messages.contains ("Failed (crashed, exit -1073741819): " + crashing)) << joined (messages);
    EXPECT_TRUE (messages.contains ("No VST entry point: " + notAPlugin)) << joined (messages);
    EXPECT_FALSE (messages.contains ("FAILED: " + notAPlugin)) << joined (messages);
    EXPECT_TRUE (messages.contains ("New plugins found: 5")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Failed: 1")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Output: " + dataFile (DataFileNames::pluginCache).getFullPathName()))
        << joined (messages);

    // The plug-in cache names each plug-in's file by its Windows path.
    const auto cache = juce::parseXML (dataFile (DataFileNames::pluginCache));
    ASSERT_NE (cache, nullptr);
    juce::StringArray cachedFiles;

    for (auto* plugin : cache->getChildWithTagNameIterator ("PLUGIN"))
        cachedFiles.add (plugin->getStringAttribute ("file"));

    EXPECT_EQ (cachedFiles.size(), 5) << joined (cachedFiles);
    EXPECT_TRUE (cachedFiles.contains (copied (folder, QV_FIXTURE_TRIVIAL_VST)))
        << copied (folder, QV_FIXTURE_TRIVIAL_VST) << " among\n" << joined (cachedFiles);
    EXPECT_TRUE (cachedFiles.contains (copied (folder, QV_FIXTURE_THREE_CLASS_VST3)))
        << copied (folder, QV_FIXTURE_THREE_CLASS_VST3) << " among\n" << joined (cachedFiles);

    // The exclude list holds the failed file's drive-letter path, one line.
    auto excluded = juce::StringArray::fromLines (dataFile (DataFileNames::excludeList).loadFileAsString());
    excluded.removeEmptyStrings();
    EXPECT_EQ (excluded, juce::StringArray (notAPlugin));

    // The file tracker is JSON: each path with its backslashes doubled.
    const auto tracker = dataFile (DataFileNames::fileTracker).loadFileAsString();
    EXPECT_TRUE (tracker.contains (asInJson (copied (folder, QV_FIXTURE_TRIVIAL_VST)))) << tracker;
    EXPECT_TRUE (tracker.contains (asInJson (copied (folder, QV_FIXTURE_TRIVIAL_VST3)))) << tracker;
    EXPECT_TRUE (juce::JSON::parse (tracker).isObject() || juce::JSON::parse (tracker).isArray()) << tracker;

    // A finished scan leaves no loading marker behind.
    EXPECT_FALSE (dataFile (DataFileNames::loadingMarker).exists());

    const auto second = runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (second.started);
    EXPECT_EQ (second.exitCode, 0) << second.stdErr;

    const auto again = messagesOf (second.stdOut);
    EXPECT_TRUE (again.contains ("Excluded 1 plugins from VST scan")) << joined (again);
    EXPECT_TRUE (again.contains ("Skipped 1 unchanged VST plugins")) << joined (again);
    EXPECT_TRUE (again.contains ("Skipped 2 unchanged VST3 plugins")) << joined (again);
    EXPECT_TRUE (again.contains ("Total plugins in cache: 5")) << joined (again);

    for (auto& message : again)
        EXPECT_FALSE (message.startsWith ("Scanned: ")) << message;

    EXPECT_TRUE (again.contains ("Scanner process crashed (exit -1073741819): " + crashing)) << joined (again);
    EXPECT_TRUE (again.contains ("Failed: 1")) << joined (again);

    // The exclude list as the command line shows it, and forgetting its one entry.
    const auto listed = runCli ({ "--excluded" });
    EXPECT_EQ (listed.exitCode, 0) << listed.stdErr;
    EXPECT_EQ (juce::StringArray::fromLines (listed.stdOut.trimEnd()), juce::StringArray (notAPlugin)) << listed.stdOut;

    const auto forget = runCli ({ "--forget", notAPlugin });
    EXPECT_EQ (forget.exitCode, 0) << forget.stdOut << forget.stdErr;
    excluded = juce::StringArray::fromLines (dataFile (DataFileNames::excludeList).loadFileAsString());
    excluded.removeEmptyStrings();
    EXPECT_FALSE (excluded.contains (notAPlugin)) << joined (excluded);
}

// A plug-in whose DLL needs a DLL that is not installed is counted as failed with the loader's
// message and stays off the exclude list; once the DLL it needs is in its folder, the next
// scan loads it.
TEST_F (CommandLine, PluginWhoseDependencyIsMissingFailsAndLoadsOnceTheDependencyIsThere)
{
    const auto folder = folderWith ("unloadable", { QV_FIXTURE_MISSING_DEPENDENCY_VST });
    const auto missing = copied (folder, QV_FIXTURE_MISSING_DEPENDENCY_VST);

    const auto first = runCli ({ folder.getFullPathName() });
    ASSERT_TRUE (first.started);
    EXPECT_EQ (first.exitCode, 0) << first.stdErr;

    const auto messages = messagesOf (first.stdOut);
    EXPECT_TRUE (messages.contains ("FAILED: " + missing)) << joined (messages);
    EXPECT_TRUE (messages.contains ("Failed: 1")) << joined (messages);

    const auto libraryLines = [&]
    {
        juce::StringArray lines;

        for (auto& message : messages)
            if (message.startsWith ("Library could not be opened (") && message.endsWith ("): " + missing))
                lines.add (message);

        return lines;
    }();
    EXPECT_EQ (libraryLines.size(), 1) << joined (messages);
    EXPECT_FALSE (dataFile (DataFileNames::excludeList).exists());

    qvtest::copyFixture (QV_FIXTURE_DEPENDENCY_LIBRARY, folder);

    const auto second = runCli ({ folder.getFullPathName() });
    EXPECT_EQ (second.exitCode, 0) << second.stdErr;
    const auto again = messagesOf (second.stdOut);
    EXPECT_TRUE (again.contains ("Scanned: " + missing)) << joined (again);
}

namespace
{
    /** The file's access list in SDDL, and whether it is protected from its folder's. */
    struct AccessList
    {
        bool read = false, isProtected = false;
        juce::String sddl;
    };

    AccessList readAccessList (const juce::File& file)
    {
        AccessList result;
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (::GetNamedSecurityInfoW (file.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT,
                                     DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &descriptor)
            != ERROR_SUCCESS)
            return result;

        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        result.isProtected = ::GetSecurityDescriptorControl (descriptor, &control, &revision)
                             && (control & SE_DACL_PROTECTED) != 0;

        LPWSTR text = nullptr;

        if (::ConvertSecurityDescriptorToStringSecurityDescriptorW (descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr))
        {
            result.sddl = juce::String (text);
            ::LocalFree (text);
        }

        ::LocalFree (descriptor);
        result.read = true;
        return result;
    }

    bool setAccessList (const juce::File& file, const wchar_t* sddl)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (! ::ConvertStringSecurityDescriptorToSecurityDescriptorW (sddl, SDDL_REVISION_1, &descriptor, nullptr))
            return false;

        BOOL present = FALSE, defaulted = FALSE;
        PACL list = nullptr;
        ::GetSecurityDescriptorDacl (descriptor, &present, &list, &defaulted);

        auto path = file.getFullPathName();
        const auto result = ::SetNamedSecurityInfoW (const_cast<wchar_t*> (path.toWideCharPointer()), SE_FILE_OBJECT,
                                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                     nullptr, nullptr, list, nullptr);
        ::LocalFree (descriptor);
        return result == ERROR_SUCCESS;
    }
}

// A state file the user made private keeps its access list when a scan replaces it.
TEST_F (CommandLine, ReplacedStateFileKeepsTheAccessListTheUserGaveIt)
{
    const auto folder = folderWith ("private", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST });
    const auto excludeFile = dataFile (DataFileNames::excludeList);
    ASSERT_TRUE (excludeFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (excludeFile.replaceWithText ("# mine\n"));

    // Full access for the owner and for SYSTEM, nothing for anyone else, not inherited.
    ASSERT_TRUE (setAccessList (excludeFile, L"D:P(A;;FA;;;OW)(A;;FA;;;SY)"));
    const auto before = readAccessList (excludeFile);
    ASSERT_TRUE (before.read);

    if (! before.isProtected)
        GTEST_SKIP() << "this file system keeps no access lists: " << before.sddl;

    const auto scan = runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.stdErr;
    EXPECT_TRUE (excludeFile.loadFileAsString().startsWith ("# mine\n")) << excludeFile.loadFileAsString();
    EXPECT_GT (excludeFile.loadFileAsString().length(), juce::String ("# mine\n").length()) << "the scan added nothing";

    const auto after = readAccessList (excludeFile);
    EXPECT_TRUE (after.isProtected) << after.sddl;
    EXPECT_EQ (after.sddl, before.sddl);
}
