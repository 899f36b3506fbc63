/*
 * Runs the scanner executable as a separate process in its scan mode and checks what comes back:
 * exit code, death by signal, and the text on standard output and standard error. Most tests build
 * an argument list, pass it to runChild, split standard output with linesOf and turn each line
 * back into a description with readBack. The contract under test is one XML element per line on
 * standard output, with everything a plug-in prints kept out of it. A parameterised table covers
 * the command line; the other tests each load fixture or packaged plug-ins with a particular
 * behaviour.
 */
#include "../support/PackagedPlugins.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"

#include "scanning/ChildProcess.h"
#include "scanning/ScanChildProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // Blank lines are dropped, so "a\n\nb\n" counts as 2. Passing false keeps lines made only of
    // spaces, so stray whitespace still raises the count and fails a test.
    juce::StringArray linesOf (const juce::String& text)
    {
        auto lines = juce::StringArray::fromTokens (text, "\n", "");
        lines.removeEmptyStrings (false);
        return lines;
    }

    // Takes the list by value because the executable's path is inserted at the front; callers pass
    // only the options.
    qvtest::ProcessRun runChild (juce::StringArray parameters)
    {
        parameters.insert (0, qvtest::getScannerExecutable().getFullPathName());
        return qvtest::runProcess (parameters, 60000);
    }

    // Null means either that the line is not well-formed XML or that the XML is not a plug-in
    // description. Callers must check for null before they read any field.
    std::unique_ptr<juce::PluginDescription> readBack (const juce::String& line)
    {
        auto description = std::make_unique<juce::PluginDescription>();

        if (auto xml = juce::parseXML (line))
            if (description->loadFromXml (*xml))
                return description;

        return nullptr;
    }
}

struct OptionCase
{
    // Also becomes the test's name, with spaces turned into underscores. GoogleTest needs these
    // names unique and made of letters, digits and underscores, so use only letters, digits and
    // spaces here.
    const char* what;
    juce::StringArray parameters;
    int exitCode;
    // Number of non-empty lines expected on standard output, which is one per plug-in class
    // described.
    int lines;
};

class ScanModeOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P (ScanModeOptions, ExitCodeAndOutput)
{
    qvtest::TemporaryDataFolder data;
    const auto& c = GetParam();
    const auto run = runChild (c.parameters);

    ASSERT_TRUE (run.started);
    EXPECT_FALSE (run.signalled) << c.what;
    EXPECT_EQ (run.exitCode, c.exitCode) << c.what;
    EXPECT_EQ (linesOf (run.stdOut).size(), c.lines) << c.what << "\n" << run.stdOut;

    // linesOf ignores blank lines, so a lone "\n" would pass the count above. The byte count
    // proves that nothing at all was written.
    if (c.lines == 0)
    {
        EXPECT_EQ (run.stdOutBytes.getSize(), 0u) << c.what;
    }
}

static const juce::String threeClass { QV_FIXTURE_THREE_CLASS_VST3 };

// Exit code 1 stands for options that cannot be used, 0 for a scan that ran, even if it found
// nothing. In "option takes next option", --format swallows "--file" as its value, which leaves
// the path without an option. In "trailing option ignored", the last --format has no value, so the
// earlier VST3 stands and all three classes are described.
INSTANTIATE_TEST_SUITE_P (Table, ScanModeOptions, ::testing::Values (
    OptionCase { "switch only",                { "--scan-plugin" }, 1, 0 },
    OptionCase { "no file",                    { "--scan-plugin", "--format", "VST3" }, 1, 0 },
    OptionCase { "no format",                  { "--scan-plugin", "--file", threeClass }, 1, 0 },
    OptionCase { "empty file",                 { "--scan-plugin", "--format", "VST3", "--file", "" }, 1, 0 },
    OptionCase { "empty format",               { "--scan-plugin", "--format", "", "--file", threeClass }, 1, 0 },
    OptionCase { "format in other case",       { "--scan-plugin", "--format", "vst3", "--file", threeClass }, 1, 0 },
    OptionCase { "unknown format",             { "--scan-plugin", "--format", "AU", "--file", threeClass }, 1, 0 },
    OptionCase { "option takes next option",   { "--scan-plugin", "--format", "--file", threeClass }, 1, 0 },
    OptionCase { "trailing option ignored",    { "--scan-plugin", "--format", "VST3", "--file", threeClass, "--format" }, 0, 3 },
    OptionCase { "opposite order",             { "--file", threeClass, "--format", "VST3", "--scan-plugin" }, 0, 3 },
    OptionCase { "later value wins",           { "--scan-plugin", "--format", "VST", "--file", "/nowhere", "--format", "VST3", "--file", threeClass }, 0, 3 },
    OptionCase { "nothing found",              { "--scan-plugin", "--format", "VST", "--file", QV_FIXTURE_NO_ENTRY_VST }, 0, 0 },
    OptionCase { "missing file",               { "--scan-plugin", "--format", "VST3", "--file", "/nowhere/Missing.vst3" }, 0, 0 }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.what).replaceCharacter (' ', '_').toStdString(); });

TEST (ScanMode, ThreeClassModuleGivesThreeSingleLineDescriptions)
{
    qvtest::TemporaryDataFolder data;
    const auto run = runChild ({ "--scan-plugin", "--format", "VST3", "--file", threeClass });

    ASSERT_EQ (run.exitCode, 0) << run.stdErr;
    // Must hold before the last character is dropped below, or that step would cut into a
    // description.
    ASSERT_TRUE (run.stdOut.endsWith ("\n"));
    EXPECT_FALSE (run.stdOut.contains ("\r"));

    // Split without linesOf on purpose: a blank line between descriptions stays in the array and
    // makes the count 4 instead of 3.
    const auto lines = juce::StringArray::fromTokens (run.stdOut.dropLastCharacters (1), "\n", "");
    ASSERT_EQ (lines.size(), 3);

    juce::StringArray names;

    for (auto& line : lines)
    {
        EXPECT_TRUE (line.startsWith ("<PLUGIN ")) << line;
        auto description = readBack (line);
        ASSERT_NE (description, nullptr) << line;
        EXPECT_EQ (description->pluginFormatName, "VST3");
        EXPECT_EQ (description->fileOrIdentifier, threeClass);
        // Repeated names are not added, so a size of 3 at the end proves three different classes
        // rather than one described three times.
        names.addIfNotAlreadyThere (description->name);
    }

    EXPECT_EQ (names.size(), 3);
}

TEST (ScanMode, NameWithLineBreakAndXmlSpecialsStaysOnOneLine)
{
    qvtest::TemporaryDataFolder data;
    const auto run = runChild ({ "--scan-plugin", "--format", "VST3", "--file", QV_FIXTURE_ODD_NAME_VST3 });

    ASSERT_EQ (run.exitCode, 0) << run.stdErr;
    // The first line break being the last character means there is exactly one. Empty output gives
    // -1 on both sides and passes here, but then readBack returns null and the next assertion
    // stops the test.
    ASSERT_EQ (run.stdOut.indexOfChar ('\n'), run.stdOut.length() - 1) << run.stdOut;

    auto description = readBack (run.stdOut.trimEnd());
    ASSERT_NE (description, nullptr);
    // The break in the name has to survive the round trip although the line itself holds none, so
    // it must travel in escaped form.
    EXPECT_TRUE (description->name.containsAnyOf ("\n\r")) << description->name;

    for (auto special : { "&", "<", ">", "\"", "'" })
        EXPECT_TRUE (description->name.contains (special)) << special;
}

TEST (ScanMode, EveryDebianPluginFileIsDescribed)
{
    qvtest::TemporaryDataFolder data;
    const auto packaged = qvtest::findPackagedPlugins();
    // Ends the test if the lookup itself recorded a failure, before any plug-in is scanned.
    ASSERT_FALSE (::testing::Test::HasFailure());
    int described = 0;

    for (const auto& plugin : packaged)
    {
        const auto run = runChild ({ "--scan-plugin", "--format", plugin.format, "--file", plugin.path });
        EXPECT_FALSE (run.signalled) << plugin.path;

        // A file without an entry point must yield no lines; its exit code is left unchecked.
        if (! plugin.hasEntryPoint)
        {
            EXPECT_TRUE (linesOf (run.stdOut).isEmpty()) << plugin.path << "\n" << run.stdOut;
            continue;
        }

        // Counted before the checks, so a failed scan shows up as its own failure and does not
        // also lower the total compared with 38 below.
        ++described;
        EXPECT_EQ (run.exitCode, 0) << plugin.path << "\n" << run.stdErr;
        EXPECT_GE (linesOf (run.stdOut).size(), 1) << plugin.path;

        for (auto& line : linesOf (run.stdOut))
            EXPECT_NE (readBack (line), nullptr) << line;
    }

    // At least what scripts/bootstrap.sh installs: dragonfly-reverb-vst and zam-plugins.
    EXPECT_GE (described, 4 + 17 + 17);
}

TEST (ScanMode, CrashWhileLoadingShowsAsDeathBySignal)
{
    qvtest::TemporaryDataFolder data;
    const auto run = runChild ({ "--scan-plugin", "--format", "VST", "--file", QV_FIXTURE_SEGFAULT_VST });

    // The child must not turn the crash into an ordinary exit code: the parent sees the signal
    // itself.
    EXPECT_TRUE (run.signalled);
    EXPECT_EQ (run.signalNumber, SIGSEGV);
}

TEST (ScanMode, PluginPrintingGoesToStandardErrorNotToTheProtocol)
{
    qvtest::TemporaryDataFolder data;
    const auto run = runChild ({ "--scan-plugin", "--format", "VST", "--file", QV_FIXTURE_JUNK_VST });

    ASSERT_EQ (run.exitCode, 0);
    const auto lines = linesOf (run.stdOut);
    ASSERT_EQ (lines.size(), 1) << run.stdOut;
    EXPECT_NE (readBack (lines[0]), nullptr);
    EXPECT_TRUE (run.stdErr.isNotEmpty());
}

TEST (ScanMode, DescriptionAndItsLineEndGoOutTogetherWhileAPluginThreadWrites)
{
    qvtest::TemporaryDataFolder data;

    struct ThreadNoise
    {
        // Set in this process so that the child inherits it. The destructor clears it even when an
        // assertion returns early, which keeps the noise out of later tests.
        ThreadNoise() { ::setenv ("QV_FIXTURE_NOISE", "stderrThread", 1); }
        ~ThreadNoise() { ::unsetenv ("QV_FIXTURE_NOISE"); }
    } noise;

    // As the scanner runs it: one pipe for standard output and standard error. The thread's
    // text lands at random moments, so a few runs make a split line all but certain to show.
    for (int i = 0; i < 5; ++i)
    {
        const auto run = runChildProcess ({ qvtest::getScannerExecutable().getFullPathName(), "--scan-plugin",
                                            "--format", "VST", "--file", QV_FIXTURE_NOISY_VST },
                                          {});
        ASSERT_EQ (run.outcome, ChildProcessResult::Outcome::exited);
        EXPECT_EQ (run.exitCode, 0);

        const auto output = run.output.toString();
        // Thread text may come before the description in the shared pipe, so the element is
        // searched for instead of expected at the start.
        const auto start = output.indexOf ("<PLUGIN ");
        ASSERT_GE (start, 0);
        EXPECT_EQ (output.indexOf (start + 1, "<PLUGIN "), -1);

        const auto line = output.substring (start).upToFirstOccurrenceOf ("\n", false, false);
        // If the thread's text got in between the description and its line end, the line would
        // read "<PLUGIN .../>text" and fail here.
        EXPECT_TRUE (line.endsWith ("/>")) << line.getLastCharacters (80);
        EXPECT_NE (readBack (line), nullptr);
    }
}

TEST (ScanMode, LibraryTheLoaderRefusesEndsWithTheLoadersMessageAndAnExitCodeOfItsOwn)
{
    qvtest::TemporaryDataFolder data;

    struct Case { const char* fixture; const char* inMessage; };

    for (const auto& c : { Case { QV_FIXTURE_MISSING_DEPENDENCY_VST, "QvFixtureDependency.so.1: cannot open shared object file" },
                           Case { QV_FIXTURE_UNRESOLVED_SYMBOL_VST,  "undefined symbol: qvFixtureNowhere" } })
    {
        const auto run = runChild ({ "--scan-plugin", "--format", "VST", "--file", c.fixture });

        EXPECT_FALSE (run.signalled) << c.fixture;
        EXPECT_EQ (run.exitCode, ScanChildProtocol::libraryNotOpenedExitCode) << c.fixture;
        // The fixture prints this text when its code runs, so its absence shows that loading
        // stopped before that.
        EXPECT_FALSE (run.stdErr.contains ("QvFixture initialised")) << "no code of the plug-in ran";

        const auto lines = linesOf (run.stdOut);
        ASSERT_EQ (lines.size(), 1) << run.stdOut;

        // Parsed directly because readBack accepts only PLUGIN elements and would return null for
        // this one.
        const auto xml = juce::parseXML (lines[0]);
        ASSERT_NE (xml, nullptr) << lines[0];
        EXPECT_TRUE (xml->hasTagName ("PLUGIN_LIBRARY_ERROR")) << lines[0];
        EXPECT_TRUE (xml->getStringAttribute ("message").contains (c.inMessage)) << lines[0];
    }
}

TEST (ScanMode, LibraryFoundBesideThePluginIsDescribedAndInitialisedOnce)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    const auto plugin = qvtest::copyFixture (QV_FIXTURE_MISSING_DEPENDENCY_VST, folder.getFile()).getFullPathName();
    // The dependency goes into the same folder as the plug-in; without it this is the fixture that
    // the previous test expects to be refused.
    qvtest::copyFixture (QV_FIXTURE_DEPENDENCY_LIBRARY, folder.getFile());

    const auto run = runChild ({ "--scan-plugin", "--format", "VST", "--file", plugin });

    ASSERT_EQ (run.exitCode, 0) << run.stdOut << run.stdErr;
    const auto lines = linesOf (run.stdOut);
    ASSERT_EQ (lines.size(), 1) << run.stdOut;
    auto description = readBack (lines[0]);
    ASSERT_NE (description, nullptr) << lines[0];
    EXPECT_EQ (description->name, "MissingDependency");

    // The scan opened the library before the format did, and held it while the format
    // opened it again.
    EXPECT_EQ (run.stdErr.indexOf ("QvFixture initialised"), run.stdErr.lastIndexOf ("QvFixture initialised"));
    // Needed beside the comparison above, which also holds when the text is missing, as both
    // searches then return -1.
    EXPECT_TRUE (run.stdErr.contains ("QvFixture initialised")) << run.stdErr;
}
