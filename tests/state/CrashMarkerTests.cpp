/*
 * Checks the text file that names the plug-ins being loaded, from which the next session learns
 * what was loading when the last one ended. The marker is read back either as its last non-blank
 * line or as all its lines, and the check compares it with the exclude list and then deletes it.
 * The tests use real files in a temporary data folder. One of them lets JUCE's own directory
 * scanner write the marker, to pin down the format it uses.
 */
#include "StateTestHelpers.h"

#include "state/CrashMarker.h"
#include "state/DataFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

using statetest::bytesOf;
using statetest::LogRecorder;
using statetest::utf16WithByteOrderMark;
using statetest::writeBytes;

namespace
{
    // The literal is split after \x9f because a hex escape takes in all the hex digits that
    // follow, and the e of the name would be read as one. The non-ASCII letters show up any mix of
    // encodings.
    const auto grusse = juce::String::fromUTF8 ("/plugins/Gr\xc3\xbc\xc3\x9f" "e Synth.vst3");

    /** Stands in for the out-of-process scanner: looks at the marker while the "load" runs. */
    class MarkerWatchingScanner final : public juce::KnownPluginList::CustomScanner
    {
    public:
        explicit MarkerWatchingScanner (const juce::File& markerToWatch) : marker (markerToWatch) {}

        // Called from inside scanNextFile, while the name is in the marker. It records the raw
        // bytes and the parsed name, then returns true without adding a description, so no real
        // plug-in has to exist.
        bool findPluginTypesFor (juce::AudioPluginFormat&, juce::OwnedArray<juce::PluginDescription>&,
                                 const juce::String&) override
        {
            bytesDuringLoad = bytesOf (marker);
            nameDuringLoad = readLoadingMarker (marker);
            return true;
        }

        juce::File marker;
        std::string bytesDuringLoad;
        juce::String nameDuringLoad;
    };
}

// Lines may end in CRLF, LF or a lone CR, and blanks around the name are dropped. A byte-order
// mark selects the decoding and is not part of the text, so a file with just FF FE reads as empty,
// as a missing file does. Of /a/x.so and /b/y.so on two lines, the second is the answer.
TEST (CrashMarker, ReadNamesTheLastNonBlankLineTrimmed)
{
    const struct
    {
        const char* name;
        std::optional<std::string> content; // no content: no file
        juce::String expected;
    } cases[] = {
        { "missing", std::nullopt, "" },
        { "empty", "", "" },
        { "blank lines only", "\r\n  \r\n\t", "" },
        { "one line", "/a/x.so", "/a/x.so" },
        { "one line with blanks around it", "  /a/x.so \t", "/a/x.so" },
        { "two lines", "/a/x.so\r\n/b/y.so", "/b/y.so" },
        { "last line blank", "/a/x.so\n   \n", "/a/x.so" },
        { "CR line ends", "/a/x.so\r/b/y.so\r", "/b/y.so" },
        { "an identifier", "AudioUnit:Synths/aumu,abcd,Wxyz", "AudioUnit:Synths/aumu,abcd,Wxyz" },
        { "UTF-8 with a byte-order mark", "\xef\xbb\xbf" + grusse.toStdString(), grusse },
        { "UTF-16 with a byte-order mark", utf16WithByteOrderMark ("/a/x.so\r\n" + grusse + "\r\n  "), grusse },
        { "only a UTF-16 byte-order mark", "\xff\xfe", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto marker = getDataFile (DataFileNames::loadingMarker);

        if (c.content)
            writeBytes (marker, *c.content);

        EXPECT_EQ (readLoadingMarker (marker), c.expected);
    }

    qvtest::TemporaryDataFolder data;
    statetest::makeBlockingFolder (getDataFile (DataFileNames::loadingMarker));
    EXPECT_EQ (readLoadingMarker (getDataFile (DataFileNames::loadingMarker)), juce::String());
}

TEST (CrashMarker, ReadsWhatJucesDirectoryScannerWritesAroundALoad)
{
    qvtest::TemporaryDataFolder data;
    const auto marker = getDataFile (DataFileNames::loadingMarker);
    // Looking up the marker's path creates no folder, so the folder has to exist before the
    // scanner writes into it.
    data.getDataFolder().createDirectory();

    juce::KnownPluginList list;
    auto watcher = std::make_unique<MarkerWatchingScanner> (marker);
    // The list takes ownership of the scanner; the raw pointer stays usable for as long as the
    // list lives.
    auto* watching = watcher.get();
    list.setCustomScanner (std::move (watcher));

    juce::VST3PluginFormat format;
    // The search path is empty because the single name set below replaces whatever a search would
    // find. The marker is passed as the file in which JUCE notes the plug-in it is about to load.
    juce::PluginDirectoryScanner scanner (list, format, {}, true, marker, false);
    scanner.setFilesOrIdentifiersToScan (juce::StringArray (grusse));

    juce::String name;
    scanner.scanNextFile (false, name);

    // JUCE 7 writes the marker as UTF-16 with a byte-order mark, and leaves just the mark
    // behind once the load has returned.
    EXPECT_EQ (watching->bytesDuringLoad, utf16WithByteOrderMark (grusse));
    EXPECT_EQ (watching->nameDuringLoad, grusse);
    EXPECT_EQ (getMarkerDisplayName (watching->nameDuringLoad), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e Synth.vst3"));

    EXPECT_EQ (bytesOf (marker), std::string ("\xff\xfe"));
    EXPECT_EQ (readLoadingMarker (marker), juce::String());
    EXPECT_EQ (getMarkerDisplayName (readLoadingMarker (marker)), "...");
}

// The marker is written as UTF-8 without a byte-order mark, its lines joined by CRLF with none
// after the last. Given two names, readLoadingMarkerLines returns both in order, while
// readLoadingMarker returns the second.
TEST (CrashMarker, NamesEveryFileInFlightOnALineOfItsOwn)
{
    qvtest::TemporaryDataFolder data;
    const auto marker = getDataFile (DataFileNames::loadingMarker);
    data.getDataFolder().createDirectory();

    ASSERT_TRUE (writeLoadingMarker (marker, { "/usr/lib/vst/a.so", grusse }));
    EXPECT_EQ (bytesOf (marker), "/usr/lib/vst/a.so\r\n" + grusse.toStdString());
    EXPECT_EQ (readLoadingMarkerLines (marker), juce::StringArray (juce::String ("/usr/lib/vst/a.so"), grusse));
    EXPECT_EQ (readLoadingMarker (marker), grusse);

    ASSERT_TRUE (writeLoadingMarker (marker, {}));
    EXPECT_EQ (bytesOf (marker), "");
    EXPECT_TRUE (readLoadingMarkerLines (marker).isEmpty());

    // Without the wait for the disk, the same bytes.
    ASSERT_TRUE (writeLoadingMarker (marker, { "/usr/lib/vst/a.so", grusse }, DiskSync::none));
    EXPECT_EQ (bytesOf (marker), "/usr/lib/vst/a.so\r\n" + grusse.toStdString());
}

// A single name is excluded; with several names nothing is excluded, and each distinct one is
// logged for scanning alone. For example a.vst3, a second path, a blank line and a.vst3 again give
// two log lines and an unchanged list. A name already listed under another spelling, a protected
// plug-in or an AudioUnit identifier is logged as detected but adds no line to the file.
TEST (CrashMarker, CheckTurnsASurvivingMarkerIntoAnExclusion)
{
    const auto detected = [] (const juce::String& plugin)
    { return "Detected crashed plugin from previous session: " + plugin; };
    const auto alone = [] (const juce::String& plugin)
    { return "Scanning alone first (loading when the previous session ended): " + plugin; };

    const struct
    {
        const char* name;
        std::optional<std::string> marker; // no value: no marker
        std::string excludeListBefore;     // "(none)": no file
        juce::StringArray expectedLog;
        std::string excludeListAfter;
    } cases[] = {
        { "valid, unlisted path", "/usr/lib/vst/crashy.so", "(none)",
          { detected ("/usr/lib/vst/crashy.so"), "Added to exclude list: /usr/lib/vst/crashy.so" },
          "/usr/lib/vst/crashy.so\n" },
        { "as JUCE writes it", utf16WithByteOrderMark ("\r\n" + grusse), "/x.so\n",
          { detected (grusse), "Added to exclude list: " + grusse }, "/x.so\n" + grusse.toStdString() + "\n" },
        { "several loading side by side", "/usr/lib/vst3/a.vst3\r\n" + grusse.toStdString() + "\r\n\r\n/usr/lib/vst3/a.vst3", "/x.so\n",
          { alone ("/usr/lib/vst3/a.vst3"), alone (grusse) }, "/x.so\n" },
        { "already listed, written another way", "/usr/lib/vst/crashy.so\n", "/usr/lib//vst/crashy.so\n",
          { detected ("/usr/lib/vst/crashy.so") }, "/usr/lib//vst/crashy.so\n" },
        { "protected plug-in", "/usr/lib/vst3/QVH Multi Inst.vst3", "(none)",
          { detected ("/usr/lib/vst3/QVH Multi Inst.vst3") }, "(none)" },
        { "plug-in identifier", "AudioUnit:Synths/aumu,abcd,Wxyz", "(none)",
          { detected ("AudioUnit:Synths/aumu,abcd,Wxyz") }, "(none)" },
        { "empty marker", "", "(none)", {}, "(none)" },
        { "only a byte-order mark", "\xff\xfe", "(none)", {}, "(none)" },
        { "no marker", std::nullopt, "(none)", {}, "(none)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto marker = getDataFile (DataFileNames::loadingMarker);
        const auto excludeFile = getDataFile (DataFileNames::excludeList);

        if (c.marker)
            writeBytes (marker, *c.marker);

        ExcludeList excludeList;

        if (c.excludeListBefore != "(none)")
        {
            writeBytes (excludeFile, c.excludeListBefore);
            excludeList.load (excludeFile, {});
        }

        LogRecorder log;
        checkForCrashedPlugin (marker, excludeList, excludeFile, log.function(), [] (const juce::String&) { return true; });

        EXPECT_EQ (log.messages, c.expectedLog);
        // The marker goes even when nothing was excluded; otherwise the next session would report
        // the same load again.
        EXPECT_FALSE (marker.exists());
        EXPECT_EQ (excludeFile.existsAsFile() ? bytesOf (excludeFile) : std::string ("(none)"), c.excludeListAfter);
    }
}

// A folder is neither reported nor deleted, while a marker file is gone after the check.
TEST (CrashMarker, CheckLeavesAFolderOfThatNameAlone)
{
    qvtest::TemporaryDataFolder data;
    const auto marker = getDataFile (DataFileNames::loadingMarker);
    statetest::makeBlockingFolder (marker);

    ExcludeList excludeList;
    LogRecorder log;
    checkForCrashedPlugin (marker, excludeList, getDataFile (DataFileNames::excludeList), log.function(), [] (const juce::String&) { return true; });

    EXPECT_TRUE (log.messages.isEmpty());
    EXPECT_TRUE (marker.isDirectory());
}

TEST (CrashMarker, ClearDeletesTheMarkerIfThereIsOne)
{
    qvtest::TemporaryDataFolder data;
    const auto marker = getDataFile (DataFileNames::loadingMarker);

    // Without a marker the call must do nothing, and in particular must not create the data folder
    // on the way.
    clearLoadingMarker (marker);
    EXPECT_FALSE (marker.exists());
    EXPECT_FALSE (data.getDataFolder().exists());

    writeBytes (marker, "/a/x.so");
    clearLoadingMarker (marker);
    EXPECT_FALSE (marker.exists());
}

// The name is what follows the last slash or backslash, so an AudioUnit identifier loses its
// AudioUnit:Synths/ part and a path ending in a slash gives an empty name. Empty text becomes
// three dots instead.
TEST (CrashMarker, DisplayName)
{
    const struct
    {
        const char* markerText;
        const char* expected;
    } cases[] = {
        { "", "..." },
        { "/usr/lib/vst3/Synth.vst3", "Synth.vst3" },
        { "C:\\Program Files\\VST\\Synth.dll", "Synth.dll" },
        { "Synth", "Synth" },
        { "AudioUnit:Synths/aumu,abcd,Wxyz", "aumu,abcd,Wxyz" },
        { "/usr/lib/vst/", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getMarkerDisplayName (c.markerText), c.expected) << c.markerText;
}
