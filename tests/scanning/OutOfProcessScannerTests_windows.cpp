// The out-of-process scanner on Windows, with the real scanner program as its child and the
// Windows fixture plug-ins. Every fixture is copied into a temporary folder first, so paths
// are ordinary drive-letter paths (C:\...) and no other test's child can pass for ours.

#include "../support/TestSupport.h"
#include "../support/WindowsProcesses_windows.h"
#include "ListScan.h"

namespace
{
    /** The file a host scans for a copy of the fixture in a folder of the test's own: the
        copy itself, or for a VST3 bundle the module inside it, which is what JUCE names a
        Windows VST3 plug-in by.
    */
    juce::String copyOf (const char* fixture, const qvtest::TemporaryFolder& folder)
    {
        const auto copy = qvtest::copyFixture (fixture, folder.getFile());

        if (copy.isDirectory() && copy.hasFileExtension (".vst3"))
            return copy.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (copy.getFileName()).getFullPathName();

        return copy.getFullPathName();
    }

    juce::StringArray nonEmptyLinesOf (const juce::String& text)
    {
        auto lines = juce::StringArray::fromLines (text);
        lines.removeEmptyStrings();
        return lines;
    }
}

struct ChildModeCase
{
    const char* what;
    const char* format;
    const char* fixture;
    juce::StringArray names;
};

void PrintTo (const ChildModeCase& c, std::ostream* os)
{
    *os << c.what;
}

class ChildMode : public ::testing::TestWithParam<ChildModeCase>
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
};

// The child prints each description on a line of its own, one line per plug-in of the file.
TEST_P (ChildMode, PrintsOneDescriptionLinePerPlugin)
{
    const auto& c = GetParam();
    const auto path = copyOf (c.fixture, folder);
    ASSERT_TRUE (path.startsWith ("C:\\")) << path;

    const auto run = qvtest::runProgram ({ qvtest::getScannerExecutable().getFullPathName(),
                                           "--scan-plugin", "--format", c.format, "--file", path });

    ASSERT_TRUE (run.started);
    EXPECT_EQ (run.exitCode, 0) << run.stdErr;

    const auto lines = nonEmptyLinesOf (run.stdOut);
    ASSERT_EQ (lines.size(), c.names.size()) << run.stdOut;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto element = juce::parseXML (lines[i]);
        ASSERT_NE (element, nullptr) << lines[i];
        EXPECT_TRUE (element->hasTagName ("PLUGIN")) << lines[i];
        EXPECT_EQ (element->getStringAttribute ("name"), c.names[i]) << lines[i];
        EXPECT_EQ (element->getStringAttribute ("format"), c.format) << lines[i];
        EXPECT_EQ (element->getStringAttribute ("file"), path) << lines[i];
    }
}

INSTANTIATE_TEST_SUITE_P (Fixtures, ChildMode, ::testing::Values (
    ChildModeCase { "trivial vst",  "VST",  QV_FIXTURE_TRIVIAL_VST,      { "Trivial" } },
    ChildModeCase { "shell",        "VST",  QV_FIXTURE_SHELL_VST,        { "Shell Sub One", "Shell Sub Two", "Shell Sub Synth" } },
    ChildModeCase { "trivial vst3", "VST3", QV_FIXTURE_TRIVIAL_VST3,     { "Trivial" } },
    ChildModeCase { "three classes","VST3", QV_FIXTURE_THREE_CLASS_VST3, { "Three Class A", "Three Class B", "Three Class C" } },
    ChildModeCase { "odd name",     "VST3", QV_FIXTURE_ODD_NAME_VST3,    { "Odd\nName & <Tag> \"Double\" 'Single'" } }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.what).replaceCharacter (' ', '_').toStdString(); });

struct MisbehaviourCase
{
    const char* what;
    const char* format;
    const char* fixture;
    bool timesOut;
    int exitCode;           // when it does not time out
    int numDescriptionLines; // complete PLUGIN lines on standard output and error together
};

void PrintTo (const MisbehaviourCase& c, std::ostream* os)
{
    *os << c.what;
}

class ChildModeMisbehaviour : public ::testing::TestWithParam<MisbehaviourCase>
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
};

// The scan child itself, on each fixture that misbehaves: how it ends, as Windows reports it,
// and what it printed first. These are the ends the out-of-process scanner has to tell apart.
TEST_P (ChildModeMisbehaviour, EndsAsTheFixtureMakesIt)
{
    const auto& c = GetParam();
    const auto path = copyOf (c.fixture, folder);
    const auto run = qvtest::runProgram ({ qvtest::getScannerExecutable().getFullPathName(),
                                           "--scan-plugin", "--format", c.format, "--file", path },
                                         c.timesOut ? 10000 : 60000);

    ASSERT_TRUE (run.started);
    EXPECT_EQ (run.timedOut, c.timesOut);

    if (! c.timesOut)
    {
        EXPECT_EQ (run.exitCode, c.exitCode) << run.stdErr;
    }

    // The scanner reads both streams as one; the child sends what the plug-in prints to
    // standard error, so a description a plug-in fakes lands there.
    int numDescriptionLines = 0;

    for (auto& line : nonEmptyLinesOf (run.stdOut + "\n" + run.stdErr))
        if (auto element = juce::parseXML (line); element != nullptr && element->hasTagName ("PLUGIN"))
            ++numDescriptionLines;

    EXPECT_EQ (numDescriptionLines, c.numDescriptionLines) << run.stdOut;
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P (Fixtures, ChildModeMisbehaviour, ::testing::Values (
    MisbehaviourCase { "access violation vst",  "VST",  QV_FIXTURE_SEGFAULT_VST,  false, -1073741819, 0 },
    MisbehaviourCase { "access violation vst3", "VST3", QV_FIXTURE_SEGFAULT_VST3, false, -1073741819, 0 },
    MisbehaviourCase { "abort vst",             "VST",  QV_FIXTURE_ABORT_VST,     false, 3, 0 },
    MisbehaviourCase { "abort vst3",            "VST3", QV_FIXTURE_ABORT_VST3,    false, 3, 0 },
    MisbehaviourCase { "exit 0 while loading",  "VST",  QV_FIXTURE_EXIT_VST,      false, 0, 0 },
    MisbehaviourCase { "junk around output",    "VST",  QV_FIXTURE_JUNK_VST,      false, 0, 1 },
    MisbehaviourCase { "hang vst",              "VST",  QV_FIXTURE_HANG_VST,      true,  0, 1 },
    MisbehaviourCase { "hang vst3",             "VST3", QV_FIXTURE_HANG_VST3,     true,  0, 1 }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.what).replaceCharacter (' ', '_').toStdString(); });

// The helper the fixture starts outlives the child and holds its output open: the situation
// the out-of-process scanner must not wait for.
TEST (ChildModeHelper, OutlivesTheChildWithTheFixturesPathOnItsCommandLine)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    const auto path = copyOf (QV_FIXTURE_HELPER_KEEPS_PIPE_VST, folder);
    const qvtest::ScopedEnvironmentVariable seconds ("QV_FIXTURE_HELPER_SECONDS", juce::String ("20"));

    const auto run = qvtest::runProgram ({ qvtest::getScannerExecutable().getFullPathName(),
                                           "--scan-plugin", "--format", "VST", "--file", path });

    EXPECT_EQ (run.exitCode, 0) << run.stdErr;
    EXPECT_EQ (nonEmptyLinesOf (run.stdOut).size(), 1) << run.stdOut;

    const auto helpers = qvtest::findProcessesWithCommandLine (path);
    EXPECT_EQ (helpers.size(), 1);

    for (const auto pid : helpers)
        qvtest::terminateProcess (pid);

    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, 5000));
}

struct FileCase
{
    const char* what;
    const char* format;
    const char* fixture;
    int numTypes;
    bool blacklisted;
    const char* message; // "{path}" stands for the copy's path; empty: no message
};

void PrintTo (const FileCase& c, std::ostream* os)
{
    *os << c.what;
}

class OutOfProcessScan : public ::testing::TestWithParam<FileCase>
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    ListScan scanner;
};

// What the engine makes of each fixture: its plug-ins, or a failure logged with Windows' own
// exit code (an access violation is 0xC0000005, read as a signed number; the C runtime's
// abort() exits with 3).
TEST_P (OutOfProcessScan, OutcomeMatches)
{
    const auto& c = GetParam();
    const auto path = copyOf (c.fixture, folder);
    const auto outcome = scanner.scan (c.format, path);
    const auto expected = juce::String (c.message).replace ("{path}", path);

    EXPECT_EQ (outcome.numTypes, c.numTypes);
    EXPECT_EQ (outcome.blacklisted, c.blacklisted);

    if (expected.isNotEmpty())
        EXPECT_EQ (outcome.messages, juce::StringArray (expected));
    else
        EXPECT_TRUE (outcome.messages.isEmpty()) << outcome.messages.joinIntoString ("|");

    for (auto& type : outcome.types)
        EXPECT_EQ (type.fileOrIdentifier, path);

    // Nothing the scan started outlives it.
    EXPECT_TRUE (qvtest::findProcessesWithCommandLine (path).isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Fixtures, OutOfProcessScan, ::testing::Values (
    FileCase { "trivial vst",          "VST",  QV_FIXTURE_TRIVIAL_VST,      1, false, "" },
    FileCase { "shell",                "VST",  QV_FIXTURE_SHELL_VST,        3, false, "" },
    FileCase { "trivial vst3",         "VST3", QV_FIXTURE_TRIVIAL_VST3,     1, false, "" },
    FileCase { "three classes",        "VST3", QV_FIXTURE_THREE_CLASS_VST3, 3, false, "" },
    FileCase { "odd name",             "VST3", QV_FIXTURE_ODD_NAME_VST3,    1, false, "" },
    FileCase { "junk around output",   "VST",  QV_FIXTURE_JUNK_VST,         1, false, "" },
    FileCase { "over a megabyte",      "VST",  QV_FIXTURE_LOUD_VST,         1, false, "" },
    FileCase { "no entry point",       "VST",  QV_FIXTURE_NO_ENTRY_VST,     0, false, "" },
    FileCase { "empty file",           "VST",  QV_FIXTURE_EMPTY_VST,        0, false, "" },
    FileCase { "text named vst3",      "VST3", QV_FIXTURE_TEXT_VST3,        0, false, "" },
    FileCase { "exit 0 while loading", "VST",  QV_FIXTURE_EXIT_VST,         0, false, "" },
    FileCase { "access violation vst", "VST",  QV_FIXTURE_SEGFAULT_VST,     0, true,  "Scanner process crashed (exit -1073741819): {path}" },
    FileCase { "access violation vst3","VST3", QV_FIXTURE_SEGFAULT_VST3,    0, true,  "Scanner process crashed (exit -1073741819): {path}" },
    FileCase { "abort vst",            "VST",  QV_FIXTURE_ABORT_VST,        0, true,  "Scanner process crashed (exit 3): {path}" },
    FileCase { "abort vst3",           "VST3", QV_FIXTURE_ABORT_VST3,       0, true,  "Scanner process crashed (exit 3): {path}" },
    FileCase { "hang vst3",            "VST3", QV_FIXTURE_HANG_VST3,        0, true,  "TIMEOUT (8s): {path}" }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.what).replaceCharacter (' ', '_').toStdString(); });

TEST (OutOfProcessScanFailures, HangIsEndedAtTheTimeLimitWithNoProcessLeft)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    ListScan scanner;
    const auto path = copyOf (QV_FIXTURE_HANG_VST, folder);
    const auto outcome = scanner.scan ("VST", path);

    EXPECT_EQ (outcome.messages, juce::StringArray ("TIMEOUT (8s): " + path));
    EXPECT_EQ (outcome.numTypes, 0); // although it printed a description before hanging
    // The time limit, then the drain's grace and a little more for Wine's process start.
    EXPECT_GE (outcome.elapsedMs, 7900);
    EXPECT_LT (outcome.elapsedMs, 8000 + 1000 + 3000);
    EXPECT_TRUE (qvtest::findProcessesWithCommandLine (path).isEmpty());
}

TEST (OutOfProcessScanFailures, HelperStartedByThePluginEndsWithTheScan)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    ListScan scanner;
    const auto path = copyOf (QV_FIXTURE_HELPER_KEEPS_PIPE_VST, folder);
    const auto outcome = scanner.scan ("VST", path);

    // The helper holds the pipe for a minute: the scan must not wait for it.
    EXPECT_LT (outcome.elapsedMs, 8000 + 1000 + 3000);
    EXPECT_FALSE (outcome.blacklisted);
    EXPECT_EQ (outcome.numTypes, 1);
    EXPECT_TRUE (outcome.messages.isEmpty()) << outcome.messages.joinIntoString ("|");

    // The helper's command line names the fixture's file too.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, 2000));
}

// A DLL that imports from a DLL the loader cannot find fails with the system's message and
// its error code, which names the case exactly; with the missing DLL in the plug-in's folder,
// where a VST host's load looks for it, the plug-in loads.
TEST (OutOfProcessScanFailures, LibraryWhoseDependencyIsMissingFailsWithTheLoadersMessage)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    ListScan scanner;
    const auto path = copyOf (QV_FIXTURE_MISSING_DEPENDENCY_VST, folder);

    const auto refused = scanner.scan ("VST", path);
    EXPECT_TRUE (refused.blacklisted);
    EXPECT_EQ (refused.numTypes, 0);
    ASSERT_EQ (refused.messages.size(), 1) << refused.messages.joinIntoString ("|");
    EXPECT_TRUE (refused.messages[0].startsWith ("Library could not be opened (")) << refused.messages[0];
    EXPECT_TRUE (refused.messages[0].endsWith ("(error 126)): " + path)) << refused.messages[0];

    qvtest::copyFixture (QV_FIXTURE_DEPENDENCY_LIBRARY, folder.getFile());

    const auto loaded = scanner.scan ("VST", path);
    EXPECT_FALSE (loaded.blacklisted);
    EXPECT_TRUE (loaded.messages.isEmpty()) << loaded.messages.joinIntoString ("|");
    ASSERT_EQ (loaded.numTypes, 1);
    EXPECT_EQ (loaded.types[0].name, "MissingDependency");
}

TEST (OutOfProcessScanFiles, OddFileNamesReachTheChildUnchanged)
{
    qvtest::TemporaryDataFolder data;
    ListScan scanner;
    const auto files = juce::File (QV_FIXTURE_ODD_FILENAMES_DIR).findChildFiles (juce::File::findFiles, false, "*.dll");
    ASSERT_GE (files.size(), 4);

    for (auto& file : files)
    {
        const auto outcome = scanner.scan ("VST", file.getFullPathName());
        EXPECT_EQ (outcome.numTypes, 1) << file.getFullPathName();
        EXPECT_TRUE (outcome.messages.isEmpty()) << outcome.messages.joinIntoString ("|");
    }
}
