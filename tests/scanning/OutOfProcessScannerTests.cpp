/*
 * Runs the real scanner program on fixture plug-ins through the scanning engine and checks what
 * comes back: the plug-ins found, whether the file is blacklisted, the logged messages and the
 * time taken. Most tests go through ListScan, while a few drive OutOfProcessScanner directly to
 * substitute the child program, feed its output parser raw bytes or read its last verdict and
 * failure. Fixture behaviour is chosen by file or by QV_FIXTURE_ environment variables, which have
 * to be set before the scan starts the child. Tests that look for surviving processes search
 * command lines for the scanned path, so they copy the fixture into a temporary folder of their
 * own first.
 */
#include "../support/PackagedPlugins.h"
#include "../support/Processes.h"
#include "../support/TestSupport.h"
#include "ListScan.h"

#include "scanning/OutOfProcessScanner.h"
#include "scanning/PluginFormats.h"
#include "scanning/ScanChildProtocol.h"

#include <csignal>

namespace
{
    /** A format the child does not know. */
    class UnknownFormat final : public juce::VSTPluginFormat
    {
    public:
        // Only the name differs from the real VST format. The scan therefore goes ahead as usual
        // on this side, and it is the child that fails to find a format called Bogus.
        juce::String getName() const override { return "Bogus"; }
    };
}

// One row of the outcome table. A blacklisted row has no types and a message; a row that is not
// blacklisted has an empty message, even when nothing was found in the file.
struct FileCase
{
    const char* what;
    const char* format;
    const char* path;
    int numTypes;
    bool blacklisted;
    const char* message; // "{path}" stands for the file's path; empty: no message
};

// The data folder is declared before the scanner, so it is constructed first and destroyed last,
// and the scanner lives wholly within its lifetime.
class OutOfProcessScan : public ::testing::TestWithParam<FileCase>
{
protected:
    qvtest::TemporaryDataFolder data;
    ListScan scanner;
};

// Scans the same file twice, with and without a log. The types and the blacklisting have to agree
// in both passes; only the messages may depend on the log.
TEST_P (OutOfProcessScan, OutcomeMatches)
{
    const auto& c = GetParam();

    for (const bool withLog : { true, false })
    {
        const auto outcome = scanner.scan (c.format, c.path, withLog);
        // The path is known only through a macro, so the table writes a placeholder, which is
        // filled in here with the path that was scanned.
        const auto expected = juce::String (c.message).replace ("{path}", c.path);

        EXPECT_EQ (outcome.numTypes, c.numTypes) << c.what;
        EXPECT_EQ (outcome.blacklisted, c.blacklisted) << c.what;

        // Without a log even a crash must leave the message list empty, so the else branch covers
        // both the quiet rows and the second pass of the failing ones.
        if (withLog && expected.isNotEmpty())
            EXPECT_EQ (outcome.messages, juce::StringArray (expected)) << c.what;
        else
            EXPECT_TRUE (outcome.messages.isEmpty()) << c.what << ": " << outcome.messages.joinIntoString ("|");
    }
}

// A negative exit is the number of the signal that ended the child: -11 is SIGSEGV and -6 is
// SIGABRT. A crash at exit costs the file its types as well, whereas exit 0 without a description,
// or a missing file, is a completed scan that found nothing. GoogleTest allows only letters,
// digits and underscores in test names, so blanks are replaced here and a new row's text may hold
// no other punctuation.
INSTANTIATE_TEST_SUITE_P (Fixtures, OutOfProcessScan, ::testing::Values (
    FileCase { "three classes",        "VST3", QV_FIXTURE_THREE_CLASS_VST3,      3, false, "" },
    FileCase { "juce effect vst3",     "VST3", QV_FIXTURE_JUCE_EFFECT_VST3,      1, false, "" },
    FileCase { "juce instrument vst",  "VST",  QV_FIXTURE_JUCE_INSTRUMENT_VST,   1, false, "" },
    FileCase { "shell",                "VST",  QV_FIXTURE_SHELL_VST,             3, false, "" },
    FileCase { "odd name",             "VST3", QV_FIXTURE_ODD_NAME_VST3,         1, false, "" },
    FileCase { "junk around output",   "VST",  QV_FIXTURE_JUNK_VST,              1, false, "" },
    FileCase { "over a megabyte",      "VST",  QV_FIXTURE_LOUD_VST,              1, false, "" },
    FileCase { "no entry point",       "VST",  QV_FIXTURE_NO_ENTRY_VST,          0, false, "" },
    FileCase { "empty file",           "VST",  QV_FIXTURE_EMPTY_VST,             0, false, "" },
    FileCase { "text named vst3",      "VST3", QV_FIXTURE_TEXT_VST3,             0, false, "" },
    FileCase { "exit 0 while loading", "VST",  QV_FIXTURE_EXIT_VST,              0, false, "" },
    FileCase { "segfault vst",         "VST",  QV_FIXTURE_SEGFAULT_VST,          0, true,  "Scanner process crashed (exit -11): {path}" },
    FileCase { "segfault vst3",        "VST3", QV_FIXTURE_SEGFAULT_VST3,         0, true,  "Scanner process crashed (exit -11): {path}" },
    FileCase { "abort vst",            "VST",  QV_FIXTURE_ABORT_VST,             0, true,  "Scanner process crashed (exit -6): {path}" },
    FileCase { "abort vst3",           "VST3", QV_FIXTURE_ABORT_VST3,            0, true,  "Scanner process crashed (exit -6): {path}" },
    FileCase { "crash at exit",        "VST",  QV_FIXTURE_CRASH_AT_EXIT_VST,     0, true,  "Scanner process crashed (exit -11): {path}" },
    FileCase { "missing file",         "VST3", "/nowhere/Missing.vst3",          0, false, "" }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.what).replaceCharacter (' ', '_').toStdString(); });

struct NoiseCase
{
    const char* noise; // QV_FIXTURE_NOISE for the noisy fixture
    int repeats;       // for noise that lands at a random moment
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its reports; without it the struct would be printed as raw bytes.
void PrintTo (const NoiseCase& c, std::ostream* os)
{
    *os << c.noise;
}

class PluginNoise : public ::testing::TestWithParam<NoiseCase>
{
protected:
    qvtest::TemporaryDataFolder data;
    ListScan scanner;
};

// Whatever else the fixture writes while it is being scanned, the scan has to yield its one
// plug-in, with no message and no blacklisting.
TEST_P (PluginNoise, FindsExactlyThePlugin)
{
    // Set before the scan, because a child process takes its environment from its parent when it
    // starts. The previous value comes back at the end of the test's scope.
    const qvtest::ScopedEnvironmentVariable noise ("QV_FIXTURE_NOISE", GetParam().noise);

    for (int i = 0; i < GetParam().repeats; ++i)
    {
        const auto outcome = scanner.scan ("VST", QV_FIXTURE_NOISY_VST);

        EXPECT_FALSE (outcome.blacklisted);
        EXPECT_TRUE (outcome.messages.isEmpty()) << outcome.messages.joinIntoString ("|");
        // An assertion that stops the test rather than an expectation, since the lines below read
        // the first type and there may be none.
        ASSERT_EQ (outcome.numTypes, 1);
        EXPECT_EQ (outcome.types[0].name, "Noisy");
        EXPECT_EQ (outcome.types[0].fileOrIdentifier, QV_FIXTURE_NOISY_VST);
        EXPECT_EQ (outcome.types[0].uniqueId, 0x51764e7a); // "QvNz"
    }
}

// The noise value doubles as the test's name without any replacement, so a new value has to
// consist of letters, digits and underscores. The thread's output lands at a different moment on
// each run, hence its five repeats.
INSTANTIATE_TEST_SUITE_P (NoisyFixture, PluginNoise, ::testing::Values (
    NoiseCase { "none",          1 },
    NoiseCase { "stderrThread",  5 },
    NoiseCase { "nul",           1 },
    NoiseCase { "flood",         1 },
    NoiseCase { "nestedElement", 1 },
    NoiseCase { "emptyLines",    1 },
    NoiseCase { "otherFile",     1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.noise); });

// Sheer volume is no failure, as the row with over a megabyte of output in the table above shows.
// Too many description lines are: the file is blacklisted and none of the descriptions already
// read are kept.
TEST (OutOfProcessScanOutput, MoreDescriptionLinesThanCanBeKeptFailTheFile)
{
    qvtest::TemporaryDataFolder data;
    const qvtest::ScopedEnvironmentVariable noise ("QV_FIXTURE_NOISE", "manyDescriptions");
    ListScan scanner;
    const auto outcome = scanner.scan ("VST", QV_FIXTURE_NOISY_VST);

    EXPECT_TRUE (outcome.blacklisted);
    EXPECT_EQ (outcome.numTypes, 0);
    // The path is joined to the text by the compiler, which works because the fixture macros
    // expand to string literals.
    EXPECT_EQ (outcome.messages, juce::StringArray ("Scanner process output too long: " QV_FIXTURE_NOISY_VST));
}

// Feeds bytes straight to the parser without starting a process, so output that a real child would
// hardly produce on demand can be checked exactly.
TEST (OutOfProcessScanOutput, OnlySingleDescriptionElementsOfTheScannedFileCount)
{
    const juce::String file ("/a/b.so");
    // Builds a description the way the child prints it. It has to be a single line without an XML
    // header, since the parser takes one element per line.
    const auto lineFor = [] (const juce::String& path)
    {
        juce::PluginDescription d;
        d.name = "Good";
        d.pluginFormatName = "VST";
        d.fileOrIdentifier = path;
        return d.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    };
    const auto line = lineFor (file);

    // An LV2 plug-in is named by its URI; only the bundle the child names makes it the file's.
    const auto lv2LineFor = [&] (const juce::String& scannedFile)
    {
        // The element has no children and so ends in "/>"; replacing that ending adds the
        // scannedFile attribute as the last one. An empty argument leaves the attribute out
        // altogether, which gives the "URI of no file" case.
        const auto uri = lineFor ("urn:qv:plugin");
        return scannedFile.isEmpty() ? uri : uri.replace ("/>", " scannedFile=\"" + scannedFile + "\"/>");
    };
    // Five thousand levels are opened and none is closed, so this is no complete element. The
    // parser has to get over it and still find the good line that follows, hence the expected
    // count of 1.
    const auto nested = "<PLUGIN name=\"Nested\">" + juce::String::repeatedString ("<a>", 5000) + "<a/>";
    // The name alone has 65536 characters, so the line as a whole is longer than that. It is
    // well-formed and names the right file, which leaves its length as the only reason to drop it.
    const auto tooLong = line.replace ("name=\"Good\"", "name=\"" + juce::String::repeatedString ("x", 64 * 1024) + "\"");

    struct Case { const char* what; juce::MemoryBlock output; int expected; };

    const auto bytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    // A juce::String ends at its first NUL, so such output can't be written as one string. The
    // block is put together from the text before, one zero byte and the text after.
    const auto withNul = [&] (const juce::String& before, const juce::String& after)
    {
        auto block = bytes (before);
        block.append ("\0", 1);
        block.append (after.toRawUTF8(), after.getNumBytesAsUTF8());
        return block;
    };

    // Text before an element on its line is skipped, even a half-written PLUGIN element, but text
    // after it voids the line: "junk" in front counts 1, " trailing" behind counts 0. The last
    // line counts without a line break. Paths are compared as files, so /a//b.so matches /a/b.so.
    // Where a scannedFile attribute is present it decides, which is why a matching file attribute
    // with scannedFile /a/c gives 0.
    for (const auto& c : { Case { "nothing",                      {}, 0 },
                           Case { "one line",                     bytes (line + "\n"), 1 },
                           Case { "CR LF, blanks, blank lines",   bytes (line + "\r\n\r\n  " + line + "  \r\n"), 2 },
                           Case { "junk lines, last unended",     bytes ("junk\n\n" + line + "\nmore junk <broken\n" + line), 2 },
                           Case { "unended text in front",        bytes ("unterminated junk" + line + "\n"), 1 },
                           Case { "broken element in front",      bytes ("<PLUGIN name=\"half" + line + "\n"), 1 },
                           Case { "not a description",            bytes ("<OTHER name=\"x\"/>\n<PLUGIN name=\"half\n"), 0 },
                           Case { "NUL in front of a line",       withNul ("x", line + "\n" + line + "\n"), 2 },
                           Case { "NUL inside the element",       withNul (line.dropLastCharacters (2), "/>\n"), 0 },
                           Case { "nested element",               bytes (nested + "\n" + line + "\n"), 1 },
                           Case { "text after the element",       bytes (line + " trailing\n"), 0 },
                           Case { "longer than a description",    bytes (tooLong + "\n"), 0 },
                           Case { "another file",                 bytes (lineFor ("/a/other.so") + "\n" + line + "\n"), 1 },
                           Case { "same file, other spelling",    bytes (lineFor ("/a//b.so") + "\n"), 1 },
                           Case { "URI of the scanned file",      bytes (lv2LineFor (file) + "\n"), 1 },
                           Case { "URI of another file",          bytes (lv2LineFor ("/a/other.lv2") + "\n"), 0 },
                           Case { "URI of no file",               bytes (lv2LineFor ({}) + "\n"), 0 },
                           Case { "file, scanned file another",   bytes (line.replace ("/>", " scannedFile=\"/a/c\"/>") + "\n"), 0 } })
    {
        // A new array for each case, so the count is that of this output alone.
        juce::OwnedArray<juce::PluginDescription> result;
        OutOfProcessScanner::parseChildOutput (c.output, file, result);
        EXPECT_EQ (result.size(), c.expected) << c.what;

        // The count alone could be right with the wrong element kept; the names "Nested" and
        // "half" belong to elements that must not come through.
        for (auto* d : result)
            EXPECT_EQ (d->name, "Good") << c.what;
    }
}

// The child exits with 1 when it can't match the format's name. The scan treats that like any
// other non-zero exit without a verdict, so the file is blacklisted although the plug-in itself is
// sound.
TEST (OutOfProcessScanFailures, UnknownFormatNameIsACrashWithExitOne)
{
    qvtest::TemporaryDataFolder data;
    ListScan scanner;
    UnknownFormat bogus;
    const auto outcome = scanner.scan (bogus, QV_FIXTURE_TRIVIAL_VST);

    EXPECT_TRUE (outcome.blacklisted);
    EXPECT_EQ (outcome.numTypes, 0);
    EXPECT_EQ (outcome.messages, juce::StringArray ("Scanner process crashed (exit 1): " QV_FIXTURE_TRIVIAL_VST));
}

// The expected texts are those of the Linux dynamic loader in English. The message goes between
// the fixed opening and the path, so the log says which library or symbol was lacking.
TEST (OutOfProcessScanFailures, LibraryTheLoaderRefusesFailsWithTheLoadersMessage)
{
    qvtest::TemporaryDataFolder data;
    ListScan scanner;

    struct Case { const char* path; juce::String loaderMessage; };

    // For an undefined symbol the loader starts its message with the library's own path, so in the
    // second case the path appears twice in the log line.
    for (const auto& c : { Case { QV_FIXTURE_MISSING_DEPENDENCY_VST,
                                  "QvFixtureDependency.so.1: cannot open shared object file: No such file or directory" },
                           Case { QV_FIXTURE_UNRESOLVED_SYMBOL_VST,
                                  QV_FIXTURE_UNRESOLVED_SYMBOL_VST ": undefined symbol: qvFixtureNowhere" } })
    {
        const auto outcome = scanner.scan ("VST", c.path);

        EXPECT_TRUE (outcome.blacklisted) << c.path;
        EXPECT_EQ (outcome.numTypes, 0) << c.path;
        EXPECT_EQ (outcome.messages, juce::StringArray ("Library could not be opened (" + c.loaderMessage + "): " + c.path));
    }
}

TEST (OutOfProcessScanFailures, LoaderMessageIsShownOnOneLineOfBoundedLength)
{
    // The loader names the plug-in's path in its message, so the folder's name brings into
    // the message whatever a name can hold.
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder root;
    ListScan scanner;

    // Scans a copy in the given folder, stores its path in the second argument and returns just
    // the loader's part of the log line. If the log has another shape, the returned text quotes
    // it, so the caller's comparison fails and shows what was logged.
    const auto scanCopyIn = [&] (const juce::File& folder, juce::String& path)
    {
        EXPECT_TRUE (folder.createDirectory());
        path = qvtest::copyFixture (QV_FIXTURE_UNRESOLVED_SYMBOL_VST, folder).getFullPathName();
        const auto outcome = scanner.scan ("VST", path);
        EXPECT_TRUE (outcome.blacklisted);

        const juce::String start ("Library could not be opened (");
        // The closing part holds the path exactly as it is, control characters included. Only the
        // loader's message in the brackets is made fit for one line.
        const auto end = "): " + path;

        if (outcome.messages.size() != 1 || ! outcome.messages[0].startsWith (start) || ! outcome.messages[0].endsWith (end))
            return "unexpected log: " + outcome.messages.joinIntoString ("|");

        // Cuts off the fixed opening and the closing path by their lengths. Searching for "): "
        // instead could stop at a match inside the message, which may itself contain a path.
        return outcome.messages[0].substring (start.length(), outcome.messages[0].length() - end.length());
    };

    // U+2028 is Unicode's line separator, which can break a line on display although it is not a
    // control character of ASCII.
    const auto separator = juce::String::charToString (0x2028);
    juce::String odd;
    const auto oddMessage = scanCopyIn (root.getFile().getChildFile ("line\nfeed\rreturn\x1b[31mescape" + separator + "tab\t"), odd);
    // Line feed and carriage return appear as a visible backslash and letter, while the escape
    // character and the line separator become blanks. The tab is not replaced and is expected as
    // it stands.
    const auto oddShown = odd.replace ("\n", "\\n").replace ("\r", "\\r").replace ("\x1b", " ").replace (separator, " ");
    EXPECT_EQ (oddMessage, oddShown + ": undefined symbol: qvFixtureNowhere");

    // Deep enough that the message passes the bound while the path stays within the system's.
    auto deep = root.getFile();

    // Six folders of 200 characters, each with a separator, add 1206 characters to the root's
    // path. That passes the message's bound of 1024, yet stays under Linux's usual 4096 for a path
    // and 255 for a single name.
    for (int i = 0; i < 6; ++i)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 200));

    juce::String deepPath;
    const auto deepMessage = scanCopyIn (deep, deepPath);
    // The loader's message begins with the path, so its first 1024 characters are all path. The
    // dots mark the cut, and the part about the symbol is lost.
    EXPECT_EQ (deepMessage, deepPath.substring (0, 1024) + "...");
}

// Uses the scanner directly, because the point is to give it an executable that does not exist.
// The call returns false and logs a message of its own, distinct from that of a crash, and the
// failed start leaves no zombie.
TEST (OutOfProcessScanFailures, MissingScannerExecutableIsAStartFailure)
{
    qvtest::TemporaryDataFolder data;
    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);
    juce::StringArray messages;
    OutOfProcessScanner scanner ([&] (const juce::String& m) { messages.add (m); }, juce::File ("/nowhere/scanner"));
    juce::OwnedArray<juce::PluginDescription> result;

    EXPECT_FALSE (scanner.findPluginTypesFor (*formats.getFormat (0), result, QV_FIXTURE_TRIVIAL_VST));
    EXPECT_EQ (messages, juce::StringArray ("Failed to start scanner process for: " QV_FIXTURE_TRIVIAL_VST));
    EXPECT_FALSE (qvtest::hasZombieChildren());
}

// What a child says of its file's binaries counts only as the child says it, on its line and with
// its exit code: a plug-in that prints such a line is not taken at its word, and an exit code
// without the line is a plug-in's exit.
TEST (OutOfProcessScanOutput, TheChildsWordOnItsBinariesNeedsItsLineAndItsExitCode)
{
    using Kind = PluginBinaryVerdict::Kind;
    qvtest::TemporaryDataFolder data;
    const qvtest::TemporaryFolder folder;
    // A shell script takes the scanner program's place, so each case decides freely which line is
    // printed and which exit code follows.
    const auto child = folder.getFile().getChildFile ("child");
    const auto formats = createScannerFormats();
    const auto* vst = findScannerFormat (formats, "VST");
    ASSERT_NE (vst, nullptr);

    const juce::String incompatible ("<PLUGIN_UNLOADABLE_BINARY verdict=\"incompatible\" reason=\"ARM64\"/>");
    const juce::String code (ScanChildProtocol::unloadableBinaryExitCode);

    const struct
    {
        const char* what;
        juce::String line;
        juce::String exitCode;
        // The expected return value of findPluginTypesFor. It is true for an accepted verdict as
        // well as for a plain exit 0, so the kind of the verdict is what tells these two apart.
        bool scanned;
        Kind kind;
        const char* reason;
    } cases[] = {
        { "incompatible",                 incompatible, code, true, Kind::incompatible, "ARM64" },
        { "without an entry point",       "<PLUGIN_UNLOADABLE_BINARY verdict=\"noEntryPoint\"/>", code, true, Kind::noEntryPoint, "" },
        { "text in front",                "junk" + incompatible, code, true, Kind::incompatible, "ARM64" },
        { "line break in the reason",     incompatible.replace ("ARM64", "ARM&#10;64"), code, true, Kind::incompatible, "ARM\\n64" },
        { "printed, exit 0",              incompatible, "0", true, Kind::unknown, "" },
        { "the exit code alone",          "", code, false, Kind::unknown, "" },
        { "incompatible without reason",  incompatible.replace (" reason=\"ARM64\"", ""), code, false, Kind::unknown, "" },
        { "another verdict",              incompatible.replace ("incompatible", "loadable"), code, false, Kind::unknown, "" },
    };

    for (const auto& c : cases)
    {
        // JUCE ends lines with CR LF unless told otherwise, and a CR after "#!/bin/sh" would
        // become part of the interpreter's name. The printed line stands in single quotes, so a
        // case's line must not contain one.
        ASSERT_TRUE (child.replaceWithText ("#!/bin/sh\nprintf '%s\\n' '" + c.line + "'\nexit " + c.exitCode + "\n", false, false, "\n"));
        ASSERT_TRUE (child.setExecutePermission (true));

        // A new scanner for each case, so a verdict or failure left by the case before can't
        // satisfy the checks. It is given an empty log callback.
        OutOfProcessScanner scanner ({}, child);
        juce::OwnedArray<juce::PluginDescription> result;
        EXPECT_EQ (scanner.findPluginTypesFor (*vst, result, QV_FIXTURE_TRIVIAL_VST), c.scanned) << c.what;
        // A verdict line is no description, so the result stays empty even where the scan counts
        // as done.
        EXPECT_TRUE (result.isEmpty()) << c.what;
        EXPECT_EQ (scanner.getLastBinaryVerdict().kind, c.kind) << c.what;
        EXPECT_EQ (scanner.getLastBinaryVerdict().reason, c.reason) << c.what;

        // A verdict that is not accepted leaves an ordinary crash with the child's exit code.
        // Where the scan succeeded there is no failure to compare.
        if (! c.scanned)
            EXPECT_EQ (scanner.getLastFailure(), "crashed, exit " + c.exitCode) << c.what;
    }
}

// The child is told the format by its name, and takes the same list of formats for it.
TEST (OutOfProcessScanFormats, EachScannerFormatDescribesItsPluginInTheChild)
{
    qvtest::TemporaryDataFolder data;
    const auto formats = createScannerFormats();
    OutOfProcessScanner scanner ({}, qvtest::getScannerExecutable());

    // Both pairs decay to const char* and so have the same type, which the braced list needs. One
    // scanner serves both formats in turn.
    for (const auto& [name, path] :
         { std::pair ("VST", QV_FIXTURE_TRIVIAL_VST), std::pair ("VST3", QV_FIXTURE_TRIVIAL_VST3) })
    {
        SCOPED_TRACE (name);
        const auto* format = findScannerFormat (formats, name);
        ASSERT_NE (format, nullptr);

        juce::OwnedArray<juce::PluginDescription> result;
        EXPECT_TRUE (scanner.findPluginTypesFor (*format, result, path));
        ASSERT_EQ (result.size(), 1);
        EXPECT_EQ (result[0]->pluginFormatName, name);
        EXPECT_EQ (result[0]->fileOrIdentifier, path);
    }
}

// The scan has to give up by itself, discard what the child had printed by then and leave no
// process behind.
TEST (OutOfProcessScanFailures, HangIsEndedAtTheTimeLimitWithNothingAdded)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder; // a path of our own, so other tests' children cannot be mistaken for ours
    ListScan scanner;
    const auto path = qvtest::copyFixture (QV_FIXTURE_HANG_VST, folder.getFile()).getFullPathName();
    const auto outcome = scanner.scan ("VST", path);

    EXPECT_TRUE (outcome.blacklisted);
    EXPECT_EQ (outcome.numTypes, 0); // although it printed a description before hanging
    EXPECT_EQ (outcome.messages, juce::StringArray ("TIMEOUT (8s): " + path));
    // The lower bound shows that the full time limit was granted, with 100 ms of slack for the
    // clock. The upper one allows 10500 ms in all: the limit of 8000, then 1000 and 1500 for
    // ending the child and for a busy machine.
    EXPECT_GE (outcome.elapsedMs, 7900);
    EXPECT_LT (outcome.elapsedMs, 8000 + 1000 + 1500);
    // Checked once without waiting, so the child has to be gone by the time the scan returns.
    EXPECT_TRUE (qvtest::findProcessesWithCommandLine (path).isEmpty());
    EXPECT_FALSE (qvtest::hasZombieChildren());
}

// The plug-in itself behaves well, so its description counts and the file is not blacklisted. What
// is tested is that a helper holding the output pipe neither delays the scan nor survives it.
TEST (OutOfProcessScanFailures, HelperStartedByThePluginEndsWithTheScan)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder; // a path of our own, so other tests' children cannot be mistaken for ours
    ListScan scanner;
    const auto path = qvtest::copyFixture (QV_FIXTURE_HELPER_KEEPS_PIPE_VST, folder.getFile()).getFullPathName();
    const auto outcome = scanner.scan ("VST", path);

    EXPECT_LT (outcome.elapsedMs, 8000 + 1000 + 1500);
    EXPECT_FALSE (outcome.blacklisted);
    EXPECT_EQ (outcome.numTypes, 1);

    // The helper shares the child's command line; it would otherwise live on for a minute.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, 2000));
    EXPECT_FALSE (qvtest::hasZombieChildren());
}

// Helpers whose parents live on are no orphans of the reaper: it finds them below its own
// children, however deep, as it finds those that left their group.
TEST (OutOfProcessScanFailures, ATreeOfHelpersWhoseParentsLiveOnEndsWithTheScan)
{
    for (const bool leavesGroup : { false, true })
    {
        // A new folder in each pass gives the copy another path, so a helper left over from the
        // first pass can't be counted in the second.
        qvtest::TemporaryDataFolder data;
        qvtest::TemporaryFolder folder;
        const qvtest::ScopedEnvironmentVariable depth ("QV_FIXTURE_HELPER_DEPTH", juce::String ("4"));
        // The first pass gives no value and keeps the helpers in their group; the second sets "1"
        // and lets them leave it.
        const qvtest::ScopedEnvironmentVariable leaves ("QV_FIXTURE_HELPER_LEAVES_GROUP",
                                                        leavesGroup ? std::optional<juce::String> ("1") : std::nullopt);

        ListScan scanner;
        const auto path = qvtest::copyFixture (QV_FIXTURE_HELPER_KEEPS_PIPE_VST, folder.getFile()).getFullPathName();
        const auto outcome = scanner.scan ("VST", path);

        EXPECT_EQ (outcome.numTypes, 1);
        EXPECT_LT (outcome.elapsedMs, 8000 + 1000 + 1500);
        EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, 2000))
            << "a helper lives on (left the group: " << leavesGroup << ")";
        EXPECT_FALSE (qvtest::hasZombieChildren());
    }
}

// The file's name decides, whatever its case, and not its folder: "wAvEsHeLl.so" is scanned in
// this process, while "Trivial.so" in "old WaveShells" goes to the child. The log message is how
// the test tells the two ways apart.
TEST (OutOfProcessScanInProcess, OnlyAFileNamedAfterAWaveShellIsScannedHere)
{
    struct Case { const char* folder; const char* file; const char* fixture; int numTypes; bool inProcess; };

    for (const auto& c : { Case { "plug-ins",       "wAvEsHeLl.so",        QV_FIXTURE_TRIVIAL_VST,  1, true },
                           Case { "plug-ins",       "WaveShell-empty.so",  QV_FIXTURE_NO_ENTRY_VST, 0, true },
                           Case { "old WaveShells", "Trivial.so",          QV_FIXTURE_TRIVIAL_VST,  1, false } })
    {
        qvtest::TemporaryDataFolder data;
        qvtest::TemporaryFolder root;
        const auto folder = root.getFile().getChildFile (c.folder);
        ASSERT_TRUE (folder.createDirectory());
        const auto copy = qvtest::copyFixture (c.fixture, folder, c.file);

        ListScan scanner;
        const auto outcome = scanner.scan ("VST", copy.getFullPathName());

        EXPECT_EQ (outcome.numTypes, c.numTypes) << copy.getFullPathName();
        EXPECT_FALSE (outcome.blacklisted) << copy.getFullPathName(); // found nothing in process: still a completed scan
        // The message gives the file's name alone, unlike the failure messages, which give the
        // full path.
        EXPECT_EQ (outcome.messages, c.inProcess ? juce::StringArray ("Scanning WaveShell in-process: " + juce::String (c.file))
                                                 : juce::StringArray())
            << copy.getFullPathName();
    }
}

TEST (OutOfProcessScanFiles, OddFileNamesReachTheChildUnchanged)
{
    qvtest::TemporaryDataFolder data;
    ListScan scanner;
    const auto files = juce::File (QV_FIXTURE_ODD_FILENAMES_DIR).findChildFiles (juce::File::findFiles, false, "*.so");
    // Without a minimum, an empty or missing folder would let the loop below pass without scanning
    // anything.
    ASSERT_GE (files.size(), 4);

    for (auto& file : files)
    {
        const auto outcome = scanner.scan ("VST", file.getFullPathName());
        EXPECT_EQ (outcome.numTypes, 1) << file.getFullPathName();
        EXPECT_TRUE (outcome.messages.isEmpty()) << outcome.messages.joinIntoString ("|");
    }
}

TEST (OutOfProcessScanFiles, EveryDebianPluginIsDescribedAndEveryLibraryWithoutEntryPointIsNot)
{
    qvtest::TemporaryDataFolder data;
    ListScan scanner;
    const auto packaged = qvtest::findPackagedPlugins();
    // The search may itself have recorded failures, and going on with an incomplete list would
    // only bury them under others.
    ASSERT_FALSE (::testing::Test::HasFailure());

    for (const auto& plugin : packaged)
    {
        const auto outcome = scanner.scan (plugin.format, plugin.path);

        if (plugin.hasEntryPoint)
        {
            EXPECT_GE (outcome.numTypes, 1) << plugin.path;
            EXPECT_FALSE (outcome.blacklisted) << plugin.path;
        }
        else
        {
            // Whether such a library is held against the file is the engine's business; it
            // must neither be described nor be taken for a crash or a hang.
            EXPECT_EQ (outcome.numTypes, 0) << plugin.path;

            // A message is allowed but not required here. If there is one, it has to be about the
            // missing entry point, so a crash or timeout message fails the test.
            for (auto& message : outcome.messages)
                EXPECT_TRUE (message.startsWith ("No " + plugin.format + " entry point: ")) << message;
        }
    }
}

// Sound and crashing plug-ins alternate, so both ways of ending a child are repeated 100 times. A
// single descriptor lost per scan on either way would show as a difference of 100.
TEST (OutOfProcessScanResources, ManyScansLeakNoDescriptorAndNoZombie)
{
    qvtest::TemporaryDataFolder data;
    ListScan scanner;
    scanner.scan ("VST", QV_FIXTURE_TRIVIAL_VST); // settle whatever JUCE opens once
    const auto before = qvtest::countOpenDescriptors();

    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (scanner.scan ("VST", i % 2 == 0 ? QV_FIXTURE_TRIVIAL_VST : QV_FIXTURE_SEGFAULT_VST).numTypes,
                   i % 2 == 0 ? 1 : 0);

    EXPECT_EQ (qvtest::countOpenDescriptors(), before);
    EXPECT_FALSE (qvtest::hasZombieChildren());
}

// The scan runs in a separate program that can be killed, as the test can't kill its own process
// and then look at what remains.
TEST (OutOfProcessScanResources, ChildDiesWithTheScanningProcess)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    const auto hang = qvtest::copyFixture (QV_FIXTURE_HANG_VST3, folder.getFile()).getFullPathName();
    qvtest::BackgroundProcess scanning ({ QV_SCAN_ONE_FILE, qvtest::getScannerExecutable().getFullPathName(), "VST3", hang });

    // The scanning program has the plug-in's path on its command line too, but after "VST3".
    // Searching for "--file " in front of the path matches the child and not its parent.
    const auto childSeen = [&] { return ! qvtest::findProcessesWithCommandLine ("--file " + hang).isEmpty(); };
    // The child has to be seen alive before the kill; otherwise its absence afterwards would prove
    // nothing.
    ASSERT_TRUE (qvtest::pumpUntil (childSeen, 5000));

    // SIGKILL can't be caught, so the scanning program gets no chance to end the child itself.
    scanning.kill (SIGKILL);
    int exitCode = 0;
    ASSERT_TRUE (scanning.waitForExit (5000, exitCode));
    EXPECT_EQ (exitCode, -SIGKILL);

    // The child's end follows the kill with some delay, hence the wait. The 3 seconds are well
    // below the 8 second limit of a scan, so running into that limit can't explain the child's
    // end.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return ! childSeen(); }, 3000));
}

// A helper that leaves the child's process group and session, as a daemon does, escapes a
// kill of the group; the reaper above the child still ends it with the scan.
TEST (OutOfProcessScanFailures, HelperThatLeftTheProcessGroupEndsWithTheScanToo)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    // This is the single-helper case: no depth is set here, unlike in the test of the helper tree
    // above.
    const qvtest::ScopedEnvironmentVariable leaves ("QV_FIXTURE_HELPER_LEAVES_GROUP", juce::String ("1"));
    ListScan scanner;
    const auto path = qvtest::copyFixture (QV_FIXTURE_HELPER_KEEPS_PIPE_VST, folder.getFile()).getFullPathName();
    const auto outcome = scanner.scan ("VST", path);

    EXPECT_EQ (outcome.numTypes, 1);
    // The helper's end is polled for up to 2 seconds, since its command line may still be listed
    // for a moment when the scan returns.
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return qvtest::findProcessesWithCommandLine (path).isEmpty(); }, 2000))
        << "the helper lives on";
    EXPECT_FALSE (qvtest::hasZombieChildren());
}
