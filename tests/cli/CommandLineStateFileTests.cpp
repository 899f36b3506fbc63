// The state files as the user meets them through the command line: the exclude list they
// edit by hand keeps its bytes and matches paths as the system names them, and a damaged
// cache or tracker is kept and reported, never silently replaced or allowed to crash.
#include "CliProcess.h"
#include "CommandLineTest.h"
#include "../support/TestSupport.h"

#include "state/DataFolder.h"
#include "state/PluginCache.h"
#include "state/ScanRecords.h"

#include <regex>

using clitest::joined;
using clitest::messagesOf;
using qvtest::bytesOf;

namespace
{
    // Plants a state file byte for byte, so a test can write text that is not valid UTF-8. The
    // parent folder is made first because a test may write before any program run has created the
    // data folder, or after deleting it. ASSERT_TRUE returns from this helper alone: a failed
    // write marks the test as failed, but the test's next lines still run.
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    }

    // toStdString gives the string's UTF-8 bytes, so the result can be joined with raw bytes and
    // compared with bytesOf.
    std::string utf8 (const juce::String& text)
    {
        return text.toStdString();
    }

    /** The files beside the state file whose names mark them as its damaged copies. */
    juce::Array<juce::File> damagedCopiesOf (const juce::File& file)
    {
        // Looks in the state file's own folder and not below it, so a copy has to lie next to the
        // original to be counted.
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                         file.getFileName() + ".damaged-*");
    }

    /** True for "Damaged <what> moved aside: <file> -> <file>.damaged-<yyyymmdd-hhmmss>". */
    bool isMovedAsideLine (const juce::String& line, const juce::String& what, const juce::File& file)
    {
        const auto prefix = "Damaged " + what + " moved aside: " + file.getFullPathName() + " -> " +
                            file.getFullPathName() + ".damaged-";
        // Checks the shape of the stamp and not the date: "20300101-120000" passes, and so would
        // "99999999-999999". regex_match has to use up the whole rest of the line, so text after
        // the stamp makes the line fail.
        static const std::regex stamp ("^[0-9]{8}-[0-9]{6}$");
        return line.startsWith (prefix) && std::regex_match (line.substring (prefix.length()).toStdString(), stamp);
    }

    // Reads the cache inside the test process with the program's own loader and reduces it to a
    // sorted list of distinct files, so that tests can compare it with a StringArray as a whole.
    juce::StringArray filesOfCache (const juce::File& cacheFile)
    {
        juce::KnownPluginList cache;
        loadPluginCache (cache, cacheFile, {});
        juce::StringArray files;

        // A VST3 bundle can hold several plug-in types that share one file, so the file is added
        // once however many types name it. The comparison is case-sensitive, which keeps reverb.so
        // and Reverb.so apart.
        for (auto& type : cache.getTypes())
            files.addIfNotAlreadyThere (type.fileOrIdentifier);

        // The false keeps letter case in the ordering: capitals sort before small letters, so
        // "Reverb.so" comes before "reverb.so". Expected lists have to be written in that order.
        files.sort (false);
        return files;
    }

    // Puts all opening marks before all closing ones, so the text is balanced: nested (2, "[",
    // "]") gives "[[]]". Tests use it for input whose only oddity is its depth.
    std::string nested (int depth, const std::string& open, const std::string& close)
    {
        std::string text;
        text.reserve ((open.size() + close.size()) * (size_t)depth);

        for (int i = 0; i < depth; ++i)
            text += open;

        for (int i = 0; i < depth; ++i)
            text += close;

        return text;
    }
} // namespace

// Adds nothing to the shared fixture but a suite name of its own. GoogleTest builds a new fixture
// object for each test, so no state file passes from one test to the next.
class CommandLineStateFiles : public clitest::CommandLineTest
{
};

//==============================================================================
TEST_F (CommandLineStateFiles, ExcludeListWithALatin1CommentStillMatchesItsUtf8PathsAndKeepsEveryByte)
{
    // The folder name has letters outside ASCII, so the path in the exclude list takes multi-byte
    // UTF-8 and would not match if the file were read in another encoding.
    const auto folder =
        folderWith (juce::String::fromUTF8 ("Gr\u00fc\u00dfe"), { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);
    const auto noEntry = copied (folder, QV_FIXTURE_NO_ENTRY_VST);

    // The comment was saved by an editor that writes Latin-1; the path is UTF-8.
    const auto excludeFile = dataFile (DataFileNames::excludeList);
    // The byte E9 is é in Latin-1. In UTF-8 it opens a three-byte sequence, which neither "g" nor
    // a newline can continue, so the file as a whole is not valid UTF-8 although its second line
    // is.
    const std::string original = "# r\xe9glages de Ren\xe9\n" + utf8 (trivial) + "\n";
    writeBytes (excludeFile, original);

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST scan")) << joined (messages);
    EXPECT_FALSE (messages.contains ("Scanned: " + trivial)) << joined (messages);

    // The scan's own addition goes after the owner's lines, which stay as they were.
    EXPECT_TRUE (messages.contains ("Added to exclude list: " + noEntry)) << joined (messages);
    // Compares the whole file, so the scan may append its line but may not re-encode the comment
    // or reorder what was there.
    EXPECT_EQ (bytesOf (excludeFile), original + utf8 (noEntry) + "\n");

    const auto listed = qvtest::runCli ({ "--excluded" });
    // The comment line is left out, and the paths come in file order: the owner's first, then the
    // one the scan added.
    EXPECT_EQ (listed.outputLines, juce::StringArray (trivial, noEntry));

    const auto forgot = qvtest::runCli ({ "--forget", noEntry });
    EXPECT_EQ (forgot.exitCode, 0) << forgot.errorOutput;
    // Removing the added line has to give back the starting bytes exactly, the two Latin-1 bytes
    // included.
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
    // Both plug-ins in the folder are excluded, so nothing may have reached the cache. This would
    // catch a scan that reports an exclusion and loads the file anyway.
    EXPECT_TRUE (filesOfCache (dataFile (DataFileNames::pluginCache)).isEmpty());

    // --forget finds each line by the file it names, written either way.
    const auto forgotBundle = qvtest::runCli ({ "--forget", bundle });
    EXPECT_EQ (forgotBundle.exitCode, 0) << forgotBundle.errorOutput;
    // The other hand-written line keeps its odd spelling: forgetting one entry must not tidy up
    // the rest.
    EXPECT_EQ (bytesOf (excludeFile), "# by hand\n" + utf8 (trivialLine) + "\n");

    // The reverse of the bundle's case: here the slash is on the argument and the listed line has
    // none at its end, even though the path names a plain file.
    const auto forgotTrivial = qvtest::runCli ({ "--forget", trivial + "/" });
    EXPECT_EQ (forgotTrivial.exitCode, 0) << forgotTrivial.errorOutput;
    EXPECT_EQ (bytesOf (excludeFile), "# by hand\n");

    // Shows that the removed lines have an effect as well as being gone: both plug-ins are loaded
    // by the next scan.
    const auto again = messagesOf (qvtest::runCli ({ folder.getFullPathName() }).outputLines);
    EXPECT_TRUE (again.contains ("Scanned: " + trivial)) << joined (again);
    EXPECT_TRUE (again.contains ("Scanned: " + bundle)) << joined (again);
}

// Needs a file system that tells reverb.so from Reverb.so. On one that ignores case the two names
// would be a single file, and the first check of the cache would stop the test.
TEST_F (CommandLineStateFiles, LetterCaseTellsTwoPluginFilesApart)
{
    const auto folder = plugins.getFile().getChildFile ("cased");
    folder.createDirectory();
    const auto lower = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "reverb.so").getFullPathName();
    const auto upper = qvtest::copyFixture (QV_FIXTURE_TRIVIAL_VST, folder, "Reverb.so").getFullPathName();

    ASSERT_EQ (qvtest::runCli ({ folder.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (filesOfCache (dataFile (DataFileNames::pluginCache)), juce::StringArray (upper, lower));

    // Written after the first scan on purpose. The plug-in is already in the cache, so the second
    // scan has to both take it out of there and skip the file.
    writeBytes (dataFile (DataFileNames::excludeList), utf8 (lower) + "\n");

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (messages.contains ("Removed 1 excluded plugins from cache")) << joined (messages);
    EXPECT_TRUE (messages.contains ("Excluded 1 plugins from VST scan")) << joined (messages);
    EXPECT_EQ (filesOfCache (dataFile (DataFileNames::pluginCache)), juce::StringArray (upper));

    // The listed path differs from this one in a single letter's case. That is enough for --forget
    // to refuse with 1 and to leave the list as it was.
    const auto notListed = qvtest::runCli ({ "--forget", upper });
    EXPECT_EQ (notListed.exitCode, 1);
    EXPECT_EQ (notListed.errorOutput, upper + " is not on the exclude list\n");
    EXPECT_EQ (bytesOf (dataFile (DataFileNames::excludeList)), utf8 (lower) + "\n");
}

TEST_F (CommandLineStateFiles, AFailedWriteOfTheExcludeListEndsTheScanWithOne)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST });
    // create also makes the missing parent folders, so the exclude list's own path becomes a
    // folder with a file in it, and writing a list there has to fail. The plug-in without an entry
    // point is what gives the scan something to add to the list.
    ASSERT_TRUE (dataFile (DataFileNames::excludeList).getChildFile ("keep").create());

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 1) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (messages.contains ("ERROR: Failed to write to exclude list file")) << joined (messages);
    // The failed write is reported and sets the exit code, but the scan still runs to its end.
    EXPECT_TRUE (messages.contains ("=== Scan complete ===")) << joined (messages);
}

//==============================================================================
TEST_F (CommandLineStateFiles, ADamagedCacheIsKeptAsideByAScanAndOnlyReportedByList)
{
    // Two folders are scanned first and just one after the damage. The entry from the second
    // folder then shows whether anything of the old cache was carried over.
    const auto first = folderWith ("first", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_TRIVIAL_VST3 });
    const auto second = folderWith ("second", { QV_FIXTURE_THREE_CLASS_VST3 });
    ASSERT_EQ (qvtest::runCli ({ first.getFullPathName(), second.getFullPathName() }).exitCode, 0);

    const auto cache = dataFile (DataFileNames::pluginCache);
    const auto tracker = dataFile (DataFileNames::fileTracker);
    ASSERT_EQ (filesOfCache (cache).size(), 3);

    // A disk that filled up, or a copy cut short: both files end half-way.
    auto cacheBytes = bytesOf (cache);
    // Forty bytes are more than the closing </KNOWNPLUGINS> tag with its line end, so the root
    // element is left open and the XML cannot be parsed. The cut bytes are kept to compare with
    // the file and its copy later.
    cacheBytes.resize (cacheBytes.size() - 40);
    writeBytes (cache, cacheBytes);
    auto trackerBytes = bytesOf (tracker);
    trackerBytes.resize (trackerBytes.size() / 2);
    writeBytes (tracker, trackerBytes);

    // Listing holds no lock: it says so and leaves the file alone, and prints no empty list.
    for (const auto& arguments : { juce::StringArray ("--list"), juce::StringArray ("--list", "--json") })
    {
        const auto listed = qvtest::runCli (arguments);
        EXPECT_EQ (listed.exitCode, 1);
        // Output stays empty with --json too. An empty array would tell a calling script that no
        // plug-ins are known, which is a different answer from a cache that cannot be read.
        EXPECT_EQ (listed.output, "");
        EXPECT_EQ (listed.errorOutput, "Damaged plugin cache not read: " + cache.getFullPathName() + "\n");
        EXPECT_EQ (bytesOf (cache), cacheBytes);
        EXPECT_TRUE (damagedCopiesOf (cache).isEmpty());
    }

    // A scan of one folder keeps both damaged files aside, says where they went, and goes on
    // from nothing.
    const auto scan = qvtest::runCli ({ first.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    const auto messages = messagesOf (scan.outputLines);

    const auto cacheCopies = damagedCopiesOf (cache);
    const auto trackerCopies = damagedCopiesOf (tracker);
    // These two are assertions because the lines below index the first copy, which has to exist.
    ASSERT_EQ (cacheCopies.size(), 1);
    ASSERT_EQ (trackerCopies.size(), 1);
    EXPECT_EQ (bytesOf (cacheCopies[0]), cacheBytes);
    EXPECT_EQ (bytesOf (trackerCopies[0]), trackerBytes);

    ASSERT_GE (messages.size(), 2);
    EXPECT_TRUE (isMovedAsideLine (messages[0], "plugin cache", cache)) << joined (messages);
    // The name in the message must be that of the file on disk, so the owner can find the copy
    // from the log alone.
    EXPECT_EQ (messages[0].fromFirstOccurrenceOf (" -> ", false, false), cacheCopies[0].getFullPathName());
    EXPECT_TRUE (std::any_of (messages.begin(), messages.end(),
                              [&] (const juce::String& m)
                              { return isMovedAsideLine (m, "scan file tracker", tracker); }))
        << joined (messages);
    // Nothing is rescued from the damaged cache: the count starts at 0, and afterwards the cache
    // holds the two files of the first folder without the one from the second.
    EXPECT_TRUE (messages.contains ("Already known plugins: 0")) << joined (messages);
    EXPECT_EQ (filesOfCache (cache),
               juce::StringArray (copied (first, QV_FIXTURE_TRIVIAL_VST), copied (first, QV_FIXTURE_TRIVIAL_VST3)));

    // The next scan finds nothing wrong.
    const auto next = messagesOf (qvtest::runCli ({ first.getFullPathName() }).outputLines);
    EXPECT_FALSE (next.joinIntoString ("\n").contains ("Damaged")) << joined (next);
    // Still the one copy from before, so a scan that finds sound files adds no new one.
    EXPECT_EQ (damagedCopiesOf (cache).size(), 1);
}

TEST_F (CommandLineStateFiles, DeeplyNestedStateFilesAreRefusedWithoutACrash)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST });
    const auto cache = dataFile (DataFileNames::pluginCache);
    const auto tracker = dataFile (DataFileNames::fileTracker);
    // All tags are paired, so a parser cannot refuse this for bad syntax early on. With 100000
    // levels, one that calls itself for each level could run out of stack, which would end the
    // program before it could report anything.
    const auto deepCache = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KNOWNPLUGINS>" +
                           nested (100000, "<PLUGIN>", "</PLUGIN>") + "</KNOWNPLUGINS>\r\n";
    const auto deepTracker = nested (100000, "[", "]");
    writeBytes (cache, deepCache);
    writeBytes (tracker, deepTracker);

    const auto listed = qvtest::runCli ({ "--list" });
    EXPECT_EQ (listed.exitCode, 1) << listed.errorOutput;
    EXPECT_EQ (listed.errorOutput, "Damaged plugin cache not read: " + cache.getFullPathName() + "\n");

    // --forget holds the lock, as a scan does: the tracker it cannot read goes aside.
    writeBytes (dataFile (DataFileNames::excludeList), "/usr/lib/vst/Gone.so\n");
    const auto forgot = qvtest::runCli ({ "--forget", "/usr/lib/vst/Gone.so" });
    EXPECT_EQ (forgot.exitCode, 0) << forgot.errorOutput;
    EXPECT_EQ (forgot.output, "Forgot /usr/lib/vst/Gone.so: the next scan loads it again\n");
    ASSERT_EQ (damagedCopiesOf (tracker).size(), 1);
    // trimEnd drops the line break at the end, which would otherwise be left over after the stamp
    // and fail the match. Comparing the whole error output also shows that --forget reports
    // nothing else.
    EXPECT_TRUE (isMovedAsideLine (forgot.errorOutput.trimEnd(), "scan file tracker", tracker)) << forgot.errorOutput;
    EXPECT_EQ (bytesOf (damagedCopiesOf (tracker)[0]), deepTracker);

    // --forget has moved the tracker aside, so it is planted again for the scan. The deep cache
    // needs no such step, as neither --list nor --forget has moved it.
    writeBytes (tracker, deepTracker);
    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    const auto messages = messagesOf (scan.outputLines);
    EXPECT_TRUE (isMovedAsideLine (messages[0], "plugin cache", cache)) << joined (messages);
    EXPECT_TRUE (messages.contains ("Scanned: " + copied (folder, QV_FIXTURE_TRIVIAL_VST))) << joined (messages);
    EXPECT_EQ (damagedCopiesOf (cache).size(), 1);
    // One copy comes from --forget and one from the scan, so the second move must not overwrite
    // the first copy.
    EXPECT_EQ (damagedCopiesOf (tracker).size(), 2);
}

TEST_F (CommandLineStateFiles, EmptyStateFilesAreNotDamaged)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST });
    const auto cache = dataFile (DataFileNames::pluginCache);
    const auto tracker = dataFile (DataFileNames::fileTracker);
    writeBytes (cache, "");
    writeBytes (tracker, "");

    const auto listed = qvtest::runCli ({ "--list", "--json" });
    EXPECT_EQ (listed.exitCode, 0) << listed.errorOutput;
    // Knowing no plug-ins is a proper answer here: an empty array and exit code 0, where a damaged
    // cache gives no output and 1.
    EXPECT_EQ (listed.output, "[]\n");

    const auto scan = qvtest::runCli ({ folder.getFullPathName() });
    EXPECT_EQ (scan.exitCode, 0) << scan.output;
    EXPECT_FALSE (scan.output.contains ("Damaged")) << scan.output;
    EXPECT_TRUE (damagedCopiesOf (cache).isEmpty());
    EXPECT_TRUE (damagedCopiesOf (tracker).isEmpty());
    EXPECT_EQ (filesOfCache (cache), juce::StringArray (copied (folder, QV_FIXTURE_TRIVIAL_VST)));
}

// One damaged line of the records costs its own record only, and the scan's end writes the
// file without it; a file of nothing but such lines is no records file of ours, and is kept
// aside whole.
TEST_F (CommandLineStateFiles, ADamagedLineOfTheRecordsIsDroppedAloneAndARecordCutByAKillIsNoDamage)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST, QV_FIXTURE_NO_ENTRY_VST });
    const auto noEntry = copied (folder, QV_FIXTURE_NO_ENTRY_VST);
    const auto recordsFile = dataFile (DataFileNames::scanRecords);

    ScanRecord due;
    due.attemptDue = true;
    // toLine is the program's own writer, so these lines have the form the scan expects, and any
    // line it drops is one of the damaged ones below.
    const auto kept = utf8 (ScanRecords::toLine ("/usr/lib/vst/Kept.so", due)) + "\n";
    ScanRecord excluded;
    excluded.exclusionReason = "no plug-in found";
    excluded.excludedStamp = { 1, 2 };
    const auto later = utf8 (ScanRecords::toLine ("/usr/lib/vst/Later.so", excluded)) + "\n";

    // The last line break tells a cut record from damage. The second case ends in {"path": with a
    // line break and counts as damaged, making two with the non-UTF-8 line; the third stops inside
    // "attem" without one and is passed over silently. In the fourth, [] is valid JSON but still
    // no record.
    const struct
    {
        const char* name;
        std::string records;
        bool movedAside;
        const char* droppedLine; ///< what the scan says of the lines it dropped; nothing when none
    } cases[] = {
        { "a line that is no record, between two records", kept + "not a record\n" + later, false,
          "Dropped 1 damaged lines of the scan records" },
        { "two lines that are no records, one of them not UTF-8",
          kept + "{\"path\": \"/usr/lib/vst/\xe9.so\", \"failed\": true}\n" + later + "{\"path\":\n",
          false, "Dropped 2 damaged lines of the scan records" },
        { "a last record cut short", kept + later + "{\"path\": \"/usr/lib/vst/Cut.so\", \"attem", false, nullptr },
        { "nothing but lines that are no records", "not a record\n[]\n", true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the files and damaged copies of the previous case, which would spoil the counts
        // below. It has to come before the writes, which create the folder again.
        data.getDataFolder().deleteRecursively();
        writeBytes (recordsFile, c.records);
        writeBytes (dataFile (DataFileNames::excludeList), "/usr/lib/vst/Later.so\n");

        const auto scan = qvtest::runCli ({ folder.getFullPathName() });
        EXPECT_EQ (scan.exitCode, 0) << scan.output;
        const auto messages = messagesOf (scan.outputLines);
        const auto copies = damagedCopiesOf (recordsFile);

        if (c.droppedLine != nullptr)
            EXPECT_TRUE (messages.contains (c.droppedLine)) << joined (messages);
        else
            EXPECT_FALSE (messages.joinIntoString ("\n").contains ("Dropped ")) << joined (messages);

        ScanRecords after;
        // Loads what the scan wrote back, in the test's own process. No damaged line may be left,
        // whether the old file was mended or moved aside.
        ASSERT_EQ (after.load (recordsFile), ScanRecords::LoadResult::loaded);
        EXPECT_EQ (after.getNumDamagedLines(), 0) << bytesOf (recordsFile);
        // The scan's own finding has to be in the file in every case. Where the old records were
        // moved aside, this shows that a new file was started.
        EXPECT_TRUE (after.get (noEntry).isExcludedByScanner());

        if (c.movedAside)
        {
            ASSERT_EQ (copies.size(), 1);
            EXPECT_EQ (bytesOf (copies[0]), c.records);
            EXPECT_TRUE (std::any_of (messages.begin(), messages.end(),
                                      [&] (const juce::String& m)
                                      { return isMovedAsideLine (m, "scan records", recordsFile); }))
                << joined (messages);
        }
        else
        {
            EXPECT_TRUE (copies.isEmpty());
            EXPECT_FALSE (scan.output.contains ("Damaged")) << scan.output;
            // The records on both sides of a damaged line keep their contents, not just their
            // paths.
            EXPECT_TRUE (after.get ("/usr/lib/vst/Kept.so").attemptDue);
            EXPECT_EQ (after.get ("/usr/lib/vst/Later.so").exclusionReason, "no plug-in found");
        }
    }
}

// Started without HOME and without an absolute XDG_CONFIG_HOME (by `env -i`, or a service
// manager) there is no data folder: every command that reads or writes one says so and exits
// with 1, and nothing is written anywhere, neither under / nor in the working folder.
TEST_F (CommandLineStateFiles, WithoutADataFolderEveryCommandSaysWhyExitsOneAndWritesNothing)
{
    const auto folder = folderWith ("plugins", { QV_FIXTURE_TRIVIAL_VST });
    const auto trivial = copied (folder, QV_FIXTURE_TRIVIAL_VST);

    qvtest::ScopedEnvironmentVariable home ("HOME", std::nullopt);
    // A relative path does not count as a config folder under the XDG rules, so this setting has
    // to be treated like none at all.
    qvtest::ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", juce::String ("relative/config"));
    // Stops the test here if a data folder can still be found, since the commands below would then
    // work on it.
    ASSERT_EQ (getDataFolder(), juce::File());

    // The machine may already have a /QV of its own, so the test compares before and after and
    // does not demand that it is absent.
    const auto rootEntryBefore = juce::File ("/QV").exists();
    const juce::StringArray commands[] = { { folder.getFullPathName() }, { "--list" }, { "--excluded" },
                                           { "--forget", trivial } };

    for (const auto& arguments : commands)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = qvtest::runCli (arguments);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.errorOutput, describeMissingDataFolder() + "\n");
        EXPECT_EQ (run.output, "");
    }

    // The loop compares the program's output with this same function, which would agree on any
    // text. Here the wording itself is pinned.
    EXPECT_TRUE (describeMissingDataFolder().startsWith ("ERROR: Cannot find the data folder: "));
    EXPECT_EQ (juce::File ("/QV").exists(), rootEntryBefore);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("QV").exists());
    // This is the first part of relative/config, and it would appear if the setting were resolved
    // against the working folder.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());

    // Help needs no data folder, so it still exits with 0 and shows a "(none: " note.
    const auto help = qvtest::runCli ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("(none: ")) << help.output;
}
