/*
 * Checks the list of excluded plug-in paths, both in memory and as a text file with one path per
 * line. Loading replaces the entries in memory with the valid lines of the file; add puts a path
 * in memory and appends it to whatever the file holds at that moment; the static removeFromFile
 * edits just the file. Memory and disk can therefore differ until the next load, for instance
 * after a failed write. Many tests compare raw bytes, because comments, line ends and odd
 * encodings in the file have to survive.
 */
#include "StateTestHelpers.h"

#include "state/DataFolder.h"
#include "state/ExcludeList.h"

#include <sys/stat.h>
#include <unistd.h>

using statetest::bytesOf;
using statetest::LogRecorder;
using statetest::writeBytes;

// A path is valid in three shapes: any character followed by :\, two backslashes with something
// after them, or a slash with something after it. So // passes and / does not. A line break
// anywhere makes it invalid, since the file holds one path per line and such a path would come
// back as two lines.
TEST (ExcludeList, ValidPaths)
{
    const struct
    {
        const char* path;
        bool valid;
    } cases[] = {
        { "C:\\", true },
        { "C:\\Plugins\\a.dll", true },
        { "x:\\y", true },
        { "1:\\", true },
        { "\xc3\xbc:\\", true }, // the first character is not examined, whatever it is
        { "C:", false },
        { "C:/Plugins/a.dll", false },
        { "C:Plugins\\a.dll", false },
        { "\\\\s", true },
        { "\\\\server\\share\\a.dll", true },
        { "\\\\", false },
        { "\\x\\y", false },
        { "/a", true },
        { "//", true },
        { "/usr/lib/vst/a.so", true },
        { "/", false },
        { "", false },
        { "a", false },
        { "relative/a.so", false },
        { "./a.so", false },
        { "~/a.so", false },
        { " /a.so", false },
        { "AudioUnit:Synths/aumu,abcd,Qvph", false },
        { "/a/Line\nBreak.so", false },
        { "/a/Carriage\rReturn.so", false },
        { "C:\\a\nb.dll", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isValidExcludePath (juce::String::fromUTF8 (c.path)), c.valid) << c.path;
}

TEST (ExcludeList, ProtectedPlugins)
{
    const struct
    {
        const char* fileOrIdentifier;
        bool isProtected;
    } cases[] = {
        { "/home/ann/.vst3/QVH Single Inst.vst3", true },
        { "/usr/lib/vst3/qvh single inst.VST3", true },
        { "C:\\Program Files\\Common Files\\VST3\\QV MIDI.vst3", true },
        { "C:/Program Files/Common Files/VST3/KR-QVHMidi.vst3", true },
        { "/Library/Audio/Plug-Ins/Components/Ableton QVH.component", true },
        { "/Library/Audio/Plug-Ins/Components/Ableton QVH.component/", true },
        { "QV Utility Client.vst3", true },
        { "/x/QVH Multi FX.component", true },
        { "/x/Q-Anything.component", true },
        { "/x/Q-Anything.COMPONENT", true },
        { "/x/q-Anything.component", false },
        { "/x/Q-Anything.vst3", false },
        { "/x/QVH Single Inst.so", false },
        { "/x/QVH Single Inst.vst3.bak", false },
        { "/x/QV MIDI.vst3/Contents/x86_64-linux/QV MIDI.so", false },
        { "/x/Other.vst3", false },
        { "AudioUnit:Synths/aumu,abcd,Qvph", true },
        { "AudioUnit:x,Abqv", true },
        { "AudioUnit:Effects/aufx,Qvsh,Qvkr", true },
        { "AudioUnit:Synths/aumu,abcd,qvph", false },
        { "audiounit:Synths/aumu,abcd,Qvph", false },
        { "AudioUnit:Synths/aumu,Qvph,", false },
        { "AudioUnit:Qvph", false },
        { "AudioUnit:Synths/aumu,abcd,Qvph ", false },
        { "/x/Qvph", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isProtectedPlugin (c.fileOrIdentifier), c.isProtected) << c.fileOrIdentifier;
}

// Invalid lines are logged in file order, and the count of valid ones follows at the end.
// Duplicates count, so two copies of /a/x.so give "Loaded 2 excluded plugins". With no valid line
// there is no count at all. Blanks around a line are trimmed before it is judged, while comments
// and blank lines are skipped in silence.
TEST (ExcludeList, LoadReadsEntriesReportsInvalidLinesAndNeverChangesTheFile)
{
    const struct
    {
        const char* name;
        std::optional<std::string> content; // no content: no file
        juce::StringArray expectedEntries;
        juce::StringArray expectedLog;
    } cases[] = {
        { "missing file", std::nullopt, {}, {} },
        { "empty file", "", {}, {} },
        { "comments and blanks only", "# kept out\n   \n\t\n", {}, {} },
        { "comment, blank line and one path", "# a note\n\n/usr/lib/vst/a.so\n", { "/usr/lib/vst/a.so" },
          { "Loaded 1 excluded plugins" } },
        { "blanks around entries, CR line ends, no final line end", "  /a/x.so  \r\t/b/y.so\r\nC:\\P\\z.dll",
          { "/a/x.so", "/b/y.so", "C:\\P\\z.dll" }, { "Loaded 3 excluded plugins" } },
        { "forward slashes after a drive letter", "C:/Plugins/a.dll\r\nC:\\Plugins\\b.dll\r\n",
          { "C:\\Plugins\\b.dll" },
          { "Ignored invalid line in exclude list: C:/Plugins/a.dll", "Loaded 1 excluded plugins" } },
        { "duplicates are kept, an invalid line is named trimmed", "/a/x.so\n# note\n/a/x.so\n  relative.so \n",
          { "/a/x.so", "/a/x.so" },
          { "Ignored invalid line in exclude list: relative.so", "Loaded 2 excluded plugins" } },
        { "only invalid lines", "AudioUnit:Synths/aumu,abcd,Qvph\nx\n", {},
          { "Ignored invalid line in exclude list: AudioUnit:Synths/aumu,abcd,Qvph",
            "Ignored invalid line in exclude list: x" } },
        { "UTF-8 with a byte-order mark", "\xef\xbb\xbf/a/\xc3\xbc.so\n", { juce::String::fromUTF8 ("/a/\xc3\xbc.so") },
          { "Loaded 1 excluded plugins" } },
        { "UTF-16 with a byte-order mark",
          statetest::utf16WithByteOrderMark (juce::String::fromUTF8 ("/a/\xc3\xbc.so\r\nbad\r\n")),
          { juce::String::fromUTF8 ("/a/\xc3\xbc.so") },
          { "Ignored invalid line in exclude list: bad", "Loaded 1 excluded plugins" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto file = getDataFile (DataFileNames::excludeList);

        if (c.content)
            writeBytes (file, *c.content);

        ExcludeList list;
        // The stale entry is added by way of another file, with an empty log function. It must be
        // gone after load, which shows that load replaces the list and does not add to it.
        list.add ("/stale/entry.so", data.getConfigHome().getChildFile ("elsewhere.txt"), {});
        LogRecorder log;

        list.load (file, log.function());

        EXPECT_EQ (list.getEntries(), c.expectedEntries);
        EXPECT_EQ (log.messages, c.expectedLog);
        EXPECT_FALSE (list.isExcluded ("/stale/entry.so"));

        // Loading must not tidy the file: bad lines, duplicates and a byte-order mark stay, and a
        // missing file is not created.
        if (c.content)
            EXPECT_EQ (bytesOf (file), *c.content);
        else
            EXPECT_FALSE (file.exists());
    }
}

TEST (ExcludeList, FolderOfThatNameReadsAsEmpty)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::excludeList);
    statetest::makeBlockingFolder (file);

    ExcludeList list;
    LogRecorder log;
    list.load (file, log.function());

    EXPECT_TRUE (list.getEntries().isEmpty());
    EXPECT_TRUE (log.messages.isEmpty());
    EXPECT_TRUE (file.isDirectory());
}

// Paths are compared without regard to doubled slashes, . and .. parts or a slash at the end, so
// the entry /home/ann/vst/../plugins/./Echo.so excludes /home/ann/plugins/Echo.so. Letter case and
// a trailing blank still make a difference. Protected plug-ins count as excluded although no entry
// names them.
TEST (ExcludeList, IsExcludedComparesPathsAsTheSystemDoes)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::excludeList);

    const juce::StringArray entries{ "/usr/lib/vst/Synth.so",
                                     juce::String::fromUTF8 ("/opt/\u00dcber/Gr\u00fc\u00dfe.vst3/"),
                                     "/usr/lib/vst3//Delay.vst3", "/home/ann/vst/../plugins/./Echo.so",
                                     "C:\\Plugins\\Mixed Case.dll" };

    writeBytes (file, entries.joinIntoString ("\n").toStdString());
    ExcludeList list;
    list.load (file, {});
    ASSERT_EQ (list.getEntries(), entries);

    const struct
    {
        const char* candidate;
        bool excluded;
    } cases[] = {
        { "/usr/lib/vst/Synth.so", true },
        { "/usr/lib/vst/Synth.so/", true },
        { "/usr/lib/vst/../vst/Synth.so", true },
        { "/usr/lib/vst/synth.so", false }, // on Linux another file, maybe another plug-in
        { "/USR/LIB/VST/SYNTH.SO", false },
        { "/usr/lib/vst/Synth.so ", false },
        { "/usr/lib/vst/Synth", false },
        { "/opt/\u00dcber/Gr\u00fc\u00dfe.vst3", true },
        { "/opt/\u00fcber/Gr\u00fc\u00dfe.vst3", false },
        { "/usr/lib/vst3/Delay.vst3", true },
        { "/home/ann/plugins/Echo.so", true },
        { "/home/ann/vst/Echo.so", false },
        { "C:\\Plugins\\Mixed Case.dll", true },
        { "/x/QVH Single FX.vst3", true },
        { "/x/qvh single fx.VST3", true }, // the maker's own, in any case
        { "AudioUnit:x,Qvmd", true },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (list.isExcluded (juce::String::fromUTF8 (c.candidate)), c.excluded) << c.candidate;
}

TEST (ExcludeList, EveryLineKeepsItsBytesWhateverItsEncoding)
{
    // An old editor saved the comment in Latin-1; the paths are UTF-8, as everything else writes them.
    const std::string utf8Path = "/opt/Gr\u00fc\u00dfe/Hall.so";
    // Split before the e, which would otherwise be read as a further digit of the \xdf escape.
    const std::string latin1Path = "/opt/Gr\xfc\xdf" + std::string ("e/Room.so");
    // The last line has no line end, so the addition below has to supply one. The bytes FF FE
    // stand in the middle of the file, where they are not a byte-order mark.
    const std::string original = "\xef\xbb\xbf# caf\xe9 \x96 r\xe9glages\r\n" + utf8Path + "\r\n\n" + latin1Path +
                                 "\n\xff\xfe broken\n/usr/lib/vst/Other.so";

    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::excludeList);
    writeBytes (file, original);

    ExcludeList list;
    LogRecorder log;
    list.load (file, log.function());

    // Each line is read on its own: the UTF-8 one as UTF-8, the Latin-1 one in the code page.
    EXPECT_EQ (list.getEntries(), juce::StringArray (juce::String::fromUTF8 (utf8Path.c_str()),
                                                     juce::String::fromUTF8 ("/opt/Gr\u00fc\u00dfe/Room.so"),
                                                     "/usr/lib/vst/Other.so"));
    EXPECT_TRUE (list.isExcluded (juce::String::fromUTF8 (utf8Path.c_str())));
    EXPECT_EQ (log.messages,
               juce::StringArray (juce::String::fromUTF8 ("Ignored invalid line in exclude list: \xc3\xbf\xc3\xbe broken"),
                                  "Loaded 3 excluded plugins"));

    // An addition appends, and a removal takes out one line: every other byte stays.
    list.add ("/usr/lib/vst/New.so", file, {});
    // The line feed before the new path ends the old last line; without it the two paths would run
    // together into one.
    EXPECT_EQ (bytesOf (file), original + "\n/usr/lib/vst/New.so\n");

    EXPECT_EQ (ExcludeList::removeFromFile (file, "/usr/lib/vst/Other.so"), ExcludeList::Removal::removed);
    // The removed line takes its line end with it, so New.so follows directly on the line before.
    EXPECT_EQ (bytesOf (file), original.substr (0, original.size() - std::string ("/usr/lib/vst/Other.so").size()) +
                                   "/usr/lib/vst/New.so\n");

    EXPECT_EQ (ExcludeList::removeFromFile (file, juce::String::fromUTF8 (utf8Path.c_str())),
               ExcludeList::Removal::removed);
    // The caller passes Unicode text, and the Latin-1 line matches because it is decoded before it
    // is compared.
    EXPECT_EQ (ExcludeList::removeFromFile (file, juce::String::fromUTF8 ("/opt/Gr\u00fc\u00dfe/Room.so")),
               ExcludeList::Removal::removed);
    // The blank line that stood between the two removed paths is still there, after the CRLF of
    // the comment.
    EXPECT_EQ (bytesOf (file), "\xef\xbb\xbf# caf\xe9 \x96 r\xe9glages\r\n\n\xff\xfe broken\n/usr/lib/vst/New.so\n");
}

// Redundant parts are ignored in the path asked for and in the file's lines, so
// /usr//lib/./vst/../vst3/Reverb.vst3 finds /usr/lib/vst3/Reverb.vst3/. Removal works on the file
// without a loaded list. When nothing matches, the answer is notListed and the bytes stay as they
// were; a comment line is not removed even when its exact text is given.
TEST (ExcludeList, RemovalFindsThePathHoweverItIsWritten)
{
    const struct
    {
        const char* name;
        const char* path;
        ExcludeList::Removal expected;
        std::string fileAfter;
    } cases[] = {
        { "as written", "/usr/lib/vst3/Reverb.vst3/", ExcludeList::Removal::removed, "# mine\n/usr/lib/vst/a.so\n" },
        { "without the trailing slash", "/usr/lib/vst3/Reverb.vst3", ExcludeList::Removal::removed,
          "# mine\n/usr/lib/vst/a.so\n" },
        { "with other redundant parts", "/usr//lib/./vst/../vst3/Reverb.vst3", ExcludeList::Removal::removed,
          "# mine\n/usr/lib/vst/a.so\n" },
        { "in another letter case", "/usr/lib/vst3/reverb.vst3", ExcludeList::Removal::notListed,
          "# mine\n/usr/lib/vst3/Reverb.vst3/\n/usr/lib/vst/a.so\n" },
        { "named only by a comment", "# mine", ExcludeList::Removal::notListed,
          "# mine\n/usr/lib/vst3/Reverb.vst3/\n/usr/lib/vst/a.so\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto file = getDataFile (DataFileNames::excludeList);
        writeBytes (file, "# mine\n/usr/lib/vst3/Reverb.vst3/\n/usr/lib/vst/a.so\n");

        EXPECT_EQ (ExcludeList::removeFromFile (file, c.path), c.expected);
        EXPECT_EQ (bytesOf (file), c.fileAfter);
    }
}

// Whether a path was taken shows in the log, the file and the entries in memory, and the three
// must agree. A path that is already listed, protected or invalid is turned down silently. A new
// one is appended with a plain LF, even after CRLF lines, and the existing lines stay. A UTF-16
// file is rewritten as UTF-8 without a byte-order mark, so that old and new lines share one
// encoding.
TEST (ExcludeList, AddTakesOnlyNewValidUnprotectedPaths)
{
    const struct
    {
        const char* name;
        const char* path;
        std::optional<std::string> fileBefore; // no value: no data folder at all
        std::string fileAfter;                 // "(none)": still no file
        juce::StringArray expectedLog;
    } cases[] = {
        { "first entry creates the data folder",
          "/usr/lib/vst/a.so",
          std::nullopt,
          "/usr/lib/vst/a.so\n",
          { "Added to exclude list: /usr/lib/vst/a.so" } },
        { "comments, blank lines and line ends are kept",
          "C:\\P\\b.dll",
          "# note\r\n\r\n/usr/lib/vst/a.so\r\n",
          "# note\r\n\r\n/usr/lib/vst/a.so\r\nC:\\P\\b.dll\n",
          { "Added to exclude list: C:\\P\\b.dll" } },
        { "invalid lines, duplicates and blanks around entries are kept",
          "/c.so",
          " /a.so \nbad\n\t\n/a.so\n",
          " /a.so \nbad\n\t\n/a.so\n/c.so\n",
          { "Added to exclude list: /c.so" } },
        { "a last line without its line end is ended first",
          "/e.so",
          "# only a note",
          "# only a note\n/e.so\n",
          { "Added to exclude list: /e.so" } },
        { "a UTF-16 file keeps its lines, in UTF-8",
          "/b.so",
          statetest::utf16WithByteOrderMark (juce::String::fromUTF8 ("# note\r\n/a/\xc3\xbc.so\r\n")),
          "# note\r\n/a/\xc3\xbc.so\r\n/b.so\n",
          { "Added to exclude list: /b.so" } },
        { "the path itself is written untrimmed", "/d.so ", "", "/d.so \n", { "Added to exclude list: /d.so " } },
        { "already listed with a trailing slash",
          "/usr/lib/vst3/A.vst3",
          "/usr/lib/vst3/A.vst3/\n",
          "/usr/lib/vst3/A.vst3/\n",
          {} },
        { "listed in another letter case: another file",
          "/usr/lib/vst/A.so",
          "/usr/lib/vst/a.so\n",
          "/usr/lib/vst/a.so\n/usr/lib/vst/A.so\n",
          { "Added to exclude list: /usr/lib/vst/A.so" } },
        { "protected plug-in", "/usr/lib/vst3/KR-QVH.vst3", std::nullopt, "(none)", {} },
        { "relative path", "plugins/a.so", std::nullopt, "(none)", {} },
        { "plug-in identifier", "AudioUnit:Synths/aumu,abcd,Xyzw", std::nullopt, "(none)", {} },
        { "a path with a line feed", "/x/Line\nBreak.so", std::nullopt, "(none)", {} },
        { "a path with a carriage return", "/x/Carriage\rReturn.so", "/a.so\n", "/a.so\n", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto file = getDataFile (DataFileNames::excludeList);

        ExcludeList list;

        // Without a file the list is not loaded, so add starts from an empty list and has to
        // create the data folder itself.
        if (c.fileBefore)
        {
            writeBytes (file, *c.fileBefore);
            list.load (file, {});
        }

        LogRecorder log;
        list.add (c.path, file, log.function());

        EXPECT_EQ (log.messages, c.expectedLog);
        EXPECT_EQ (file.existsAsFile() ? bytesOf (file) : std::string ("(none)"), c.fileAfter);

        if (! c.fileBefore && c.fileAfter == "(none)")
        {
            EXPECT_FALSE (data.getConfigHome().getChildFile ("QV").exists());
        }

        EXPECT_EQ (list.getEntries().contains (c.path), ! c.expectedLog.isEmpty());
    }
}

// Writing the file from memory would bring back /first.so and lose /other-run.so, which was
// written after the load.
TEST (ExcludeList, AddBuildsTheFileFromTheFileNotFromMemory)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::excludeList);
    writeBytes (file, "/first.so\n");

    ExcludeList list;
    list.load (file, {});

    // Another run replaced the file meanwhile.
    writeBytes (file, "/other-run.so\n");
    list.add ("/second.so", file, {});

    EXPECT_EQ (bytesOf (file), "/other-run.so\n/second.so\n");
    // Memory does not take in the other run's line, so /other-run.so is not excluded by this list
    // until it is loaded again.
    EXPECT_EQ (list.getEntries(), juce::StringArray ("/first.so", "/second.so"));
    EXPECT_TRUE (list.isExcluded ("/first.so"));
    EXPECT_FALSE (list.isExcluded ("/other-run.so"));
}

// The write fails because a folder has the file's name, because a plain file blocks the data
// folder, or because room runs out partway. Each time there must be one error line, unchanged
// bytes on disk and an entry in memory that still excludes the plug-in.
TEST (ExcludeList, FailedWriteIsReportedAndTheEntryStaysInMemoryOnly)
{
    const struct
    {
        const char* name;
        std::function<void (const qvtest::TemporaryDataFolder&)> setUp;
        bool fileSizeLimited;
    } cases[] = {
        { "a folder where the file should be",
          [] (const auto&) { statetest::makeBlockingFolder (getDataFile (DataFileNames::excludeList)); }, false },
        { "a file where the data folder should be",
          [] (const auto& data) { writeBytes (data.getConfigHome().getChildFile ("QV"), "not a folder"); }, false },
        { "a write that runs out of room",
          [] (const auto&) { writeBytes (getDataFile (DataFileNames::excludeList), "/usr/lib/vst/earlier.so\n"); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        c.setUp (data);
        const auto file = getDataFile (DataFileNames::excludeList);
        const auto before = file.existsAsFile() ? bytesOf (file) : std::string ("(none)");

        ExcludeList list;
        LogRecorder log;

        {
            // The limit lives in this inner block, so it is gone before the checks and before the
            // next addition, which has to succeed.
            std::optional<statetest::ScopedFileSizeLimit> limit;

            // The earlier file has 24 bytes, so the limit is 28, while the new content needs 48.
            // The write can start but not finish, and the old file has to come through whole.
            if (c.fileSizeLimited)
                limit.emplace (before.size() + 4);

            list.add ("/usr/lib/vst/failing.so", file, log.function());
        }

        EXPECT_EQ (log.messages, juce::StringArray ("ERROR: Failed to write to exclude list file"));
        EXPECT_EQ (file.existsAsFile() ? bytesOf (file) : std::string ("(none)"), before);
        EXPECT_TRUE (list.isExcluded ("/usr/lib/vst/failing.so"));
        EXPECT_TRUE (list.hasWriteFailed());

        // Neither the failed entry nor an error repeats: the next addition writes what the file
        // holds plus the new path, once the way is clear.
        if (c.fileSizeLimited)
        {
            LogRecorder next;
            // Adding another path does not retry the failed one: the file ends up with earlier.so
            // and next.so.
            list.add ("/usr/lib/vst/next.so", file, next.function());
            EXPECT_EQ (next.messages, juce::StringArray ("Added to exclude list: /usr/lib/vst/next.so"));
            EXPECT_EQ (bytesOf (file), before + "/usr/lib/vst/next.so\n");

            // The file still lacks the failed path until the list is loaded afresh.
            EXPECT_TRUE (list.hasWriteFailed());
            // Loading drops the unsaved entry from memory along with the flag, so that memory and
            // file agree again.
            list.load (file, {});
            EXPECT_FALSE (list.hasWriteFailed());
        }
    }
}

// A file that cannot be read must not be taken for an empty one. If it were, the new file would
// hold b.so alone, and the comment and a.so would be lost.
TEST (ExcludeList, FileThatCannotBeReadIsNotWrittenOver)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading";

    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::excludeList);
    writeBytes (file, "# mine\n/usr/lib/vst/a.so\n");
    // Mode 0 takes reading away from the owner too, but the folder stays writable, so replacing
    // the file would still be possible.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    ExcludeList list;
    LogRecorder log;
    list.add ("/usr/lib/vst/b.so", file, log.function());
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);

    EXPECT_EQ (log.messages, juce::StringArray ("ERROR: Failed to write to exclude list file"));
    EXPECT_EQ (bytesOf (file), "# mine\n/usr/lib/vst/a.so\n");
}
