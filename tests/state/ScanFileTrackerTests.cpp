/*
 * Tests the tracker that remembers a modification time and a size for each plug-in path. The first
 * half covers its JSON file: exact bytes, tolerant loading, and saves that fail. The second half
 * covers the stamps: updateFile records what is on disk now, and hasChanged compares the disk with
 * that record, with special rules for bundles, missing files and text that is not an absolute
 * path. The last test runs both halves together through a chain of changes and saves.
 */
#include "StateTestHelpers.h"

#include "state/DataFolder.h"
#include "state/ScanFileTracker.h"

#include <functional>

using statetest::bytesOf;
using statetest::writeBytes;

// Found by argument-dependent lookup, so it lives beside FileStamp in the global namespace.
static void PrintTo (const FileStamp& stamp, std::ostream* os)
{
    *os << "{ modTime " << stamp.modTime << ", fileSize " << stamp.fileSize << " }";
}

namespace
{
    using Entries = ScanFileTracker::Entries;

    // Keys in code-point order: '/' < 'A' < 'C' < 'a' < 'q' < U+00FC.
    const auto nonAsciiPath = juce::String::fromUTF8 ("/p/\xc3\xbc \xf0\x9d\x84\x9e.vst3");

    // The list is out of order on purpose, with a.so before A.so, so the order in the file has to
    // come from the tracker. 9007199254740993 is 2^53 + 1, which a double would round to ...992,
    // so it shows whether times stay integers on the way through JSON.
    Entries makeGoldenEntries()
    {
        return {
            { "/p/a.so", { 0, 0 } },
            { "/p/A.so", { 1700000000123, 4096 } },
            { juce::String::fromUTF8 ("/p/q\"uote\t\x01\x7f.so"), { -1, 12 } },
            { nonAsciiPath, { 1, 0 } },
            { "C:\\VST\\x.dll", { 9007199254740993, 1 } },
        };
    }

    // The format is fixed to the byte: CRLF line ends, two-space indents and no line end after the
    // last bracket. Control characters and U+007F are escaped, while other non-ASCII characters
    // stay as raw UTF-8, even the one that takes four bytes.
    const std::string goldenJson = "[\r\n"
                                   "  {\r\n"
                                   "    \"path\": \"/p/A.so\",\r\n"
                                   "    \"modTime\": 1700000000123,\r\n"
                                   "    \"fileSize\": 4096\r\n"
                                   "  },\r\n"
                                   "  {\r\n"
                                   "    \"path\": \"/p/a.so\",\r\n"
                                   "    \"modTime\": 0,\r\n"
                                   "    \"fileSize\": 0\r\n"
                                   "  },\r\n"
                                   "  {\r\n"
                                   "    \"path\": \"/p/q\\\"uote\\t\\u0001\\u007f.so\",\r\n"
                                   "    \"modTime\": -1,\r\n"
                                   "    \"fileSize\": 12\r\n"
                                   "  },\r\n"
                                   "  {\r\n"
                                   "    \"path\": \"/p/\xc3\xbc \xf0\x9d\x84\x9e.vst3\",\r\n"
                                   "    \"modTime\": 1,\r\n"
                                   "    \"fileSize\": 0\r\n"
                                   "  },\r\n"
                                   "  {\r\n"
                                   "    \"path\": \"C:\\\\VST\\\\x.dll\",\r\n"
                                   "    \"modTime\": 9007199254740993,\r\n"
                                   "    \"fileSize\": 1\r\n"
                                   "  }\r\n"
                                   "]";

    // Goes through setStamp alone, so the paths need not exist on disk.
    ScanFileTracker makeTracker (const Entries& entries)
    {
        ScanFileTracker tracker;

        for (const auto& [path, stamp] : entries)
            tracker.setStamp (path, stamp);

        return tracker;
    }
}

TEST (ScanFileTracker, SavesExactBytesInPathOrderAndLoadsThemBack)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::fileTracker);
    const auto tracker = makeTracker (makeGoldenEntries());

    ASSERT_TRUE (tracker.save (file));
    EXPECT_EQ (bytesOf (file), goldenJson);
    // The tracker file must be the only thing in the folder, so a save may not leave a temporary
    // file behind.
    EXPECT_EQ (statetest::listFolder (data.getDataFolder()), juce::StringArray (DataFileNames::fileTracker));

    ScanFileTracker reloaded;
    // Loading replaces the entries rather than merging into them, so this one has to be gone
    // afterwards.
    reloaded.setStamp ("/to/be/forgotten", { 5, 5 });
    reloaded.load (file);
    EXPECT_EQ (reloaded.getEntries(), makeGoldenEntries());
}

TEST (ScanFileTracker, EmptyTrackerIsAnEmptyArray)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::fileTracker);

    ASSERT_TRUE (ScanFileTracker().save (file));
    EXPECT_EQ (bytesOf (file), "[]");

    // Starts with an entry, since a tracker that was already empty would pass even if load did
    // nothing.
    auto tracker = makeTracker ({ { "/x", { 1, 2 } } });
    tracker.load (file);
    EXPECT_TRUE (tracker.getEntries().empty());
}

// A file with no content counts as missing. Content that is not JSON, is nested too deep or has no
// array at the top is damaged. In a readable array, elements without a usable path are skipped and
// absent numbers become 0, so {"path": "/a", "modTime": 7} gives { 7, 0 }. The depth limit must
// let 201 levels through and stop 100000, which could exhaust the stack of a recursive parser.
TEST (ScanFileTracker, LoadIsTolerantButTellsADamagedFile)
{
    const auto missing = StateFileRead::missing, damaged = StateFileRead::damaged, read = StateFileRead::read;

    const struct
    {
        const char* name;
        std::optional<std::string> content; // no value: no file
        StateFileRead expectedRead;
        Entries expected;
    } cases[] = {
        { "missing file", std::nullopt, missing, {} },
        { "empty file", "", missing, {} },
        { "blank file", "\r\n\t ", missing, {} },
        { "not JSON", "[{\"path\": \"/a\",", damaged, {} },
        { "an object at the top", R"({"path": "/a", "modTime": 1, "fileSize": 2})", damaged, {} },
        { "a string at the top", R"("[]")", damaged, {} },
        { "nested far too deep", std::string (100000, '[') + std::string (100000, ']'), damaged, {} },
        { "deep, but within bounds",
          "[" + std::string (200, '[') + std::string (200, ']') + R"(, {"path": "/a"}])",
          read,
          { { "/a", { 0, 0 } } } },
        { "brackets inside strings do not nest",
          "[{\"path\": \"/a" + std::string (1000, '[') + "\\\"{\"}]",
          read,
          { { "/a" + juce::String::repeatedString ("[", 1000) + "\"{", { 0, 0 } } } },
        { "fractions are cut",
          R"([{"path": "/a", "modTime": 1234.9, "fileSize": 10.5}])",
          read,
          { { "/a", { 1234, 10 } } } },
        { "numeric strings",
          R"([{"path": "/a", "modTime": "1700000000000", "fileSize": "42"}])",
          read,
          { { "/a", { 1700000000000, 42 } } } },
        { "integers beyond a double's precision",
          R"([{"path": "/a", "modTime": 9007199254740993, "fileSize": -9007199254740993}])",
          read,
          { { "/a", { 9007199254740993, -9007199254740993 } } } },
        { "a path twice keeps the later one",
          R"([{"path": "/a", "modTime": 1, "fileSize": 1}, {"path": "/b"}, {"path": "/a", "modTime": 2, "fileSize": 3}])",
          read,
          { { "/a", { 2, 3 } }, { "/b", { 0, 0 } } } },
        { "elements that are not objects",
          R"([1, "x", null, true, [{"path": "/in/array"}], {"path": "/a", "modTime": 7}])",
          read,
          { { "/a", { 7, 0 } } } },
        { "empty or missing path",
          R"([{"path": "", "modTime": 1}, {"modTime": 2, "fileSize": 3}, {"path": "/b"}])",
          read,
          { { "/b", { 0, 0 } } } },
        { "members in any order, extra members",
          R"([{"fileSize": 5, "extra": {"path": "/no"}, "modTime": 6, "path": "/a"}])",
          read,
          { { "/a", { 6, 5 } } } },
        { "escapes",
          R"([{"path": "C:\\VST\\x.dll"}, {"path": "/p/\u00fc\/y"}])",
          read,
          { { "C:\\VST\\x.dll", { 0, 0 } }, { juce::String::fromUTF8 ("/p/\xc3\xbc/y"), { 0, 0 } } } },
        { "UTF-8 with a byte-order mark",
          "\xef\xbb\xbf[{\"path\": \"/p/\xc3\xbc\", \"modTime\": 1, \"fileSize\": 2}]",
          read,
          { { juce::String::fromUTF8 ("/p/\xc3\xbc"), { 1, 2 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryDataFolder data;
        const auto file = getDataFile (DataFileNames::fileTracker);

        // No value leaves the file absent, while an empty string creates a file of no bytes; both
        // must read as missing.
        if (c.content)
            writeBytes (file, *c.content);

        // The old entry must go in each case, including those where the file is missing or
        // damaged.
        auto tracker = makeTracker ({ { "/stale", { 1, 1 } } });
        EXPECT_EQ (tracker.load (file), c.expectedRead);
        EXPECT_EQ (tracker.getEntries(), c.expected);

        if (c.content)
        {
            // Loading must not rewrite the file, so damaged content is still there to be looked at
            // or kept.
            EXPECT_EQ (bytesOf (file), *c.content);
        }
    }

    qvtest::TemporaryDataFolder data;
    // A folder at the file's path can't be read as a file, and is reported as missing rather than
    // damaged.
    statetest::makeBlockingFolder (getDataFile (DataFileNames::fileTracker));
    auto tracker = makeTracker ({ { "/stale", { 1, 1 } } });
    EXPECT_EQ (tracker.load (getDataFile (DataFileNames::fileTracker)), StateFileRead::missing);
    EXPECT_TRUE (tracker.getEntries().empty());
}

TEST (ScanFileTracker, SavingThePathTwiceWritesItOnce)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::fileTracker);
    // The two objects share a path, so loading keeps only the later stamp { 2, 3 }, and the save
    // that follows drops the duplicate from the file.
    writeBytes (file, R"([{"path": "/a", "modTime": 1, "fileSize": 1}, {"path": "/a", "modTime": 2, "fileSize": 3}])");

    ScanFileTracker tracker;
    tracker.load (file);
    ASSERT_TRUE (tracker.save (file));

    EXPECT_EQ (bytesOf (file), "[\r\n  {\r\n    \"path\": \"/a\",\r\n    \"modTime\": 2,\r\n    \"fileSize\": 3\r\n  }\r\n]");
}

// Makes a save fail in two ways: first the target can't be replaced because a folder is in its
// place, then the data can't be written in full.
TEST (ScanFileTracker, FailedSaveReturnsFalseAndKeepsThePreviousFile)
{
    qvtest::TemporaryDataFolder data;
    const auto file = getDataFile (DataFileNames::fileTracker);
    const auto tracker = makeTracker (makeGoldenEntries());

    {
        statetest::makeBlockingFolder (file);
        EXPECT_FALSE (tracker.save (file));
        EXPECT_TRUE (file.isDirectory());
        // Clears the path again so that the next save can succeed.
        file.deleteRecursively();
    }

    // Leaves a known "[]" as the previous file, which the failed save below must not touch.
    ASSERT_TRUE (ScanFileTracker().save (file));

    {
        // The first golden entry ends at byte 91, so a limit of 100 bytes is too small for the
        // whole text and falls just inside the second entry. The block ends the limit before the
        // files are checked.
        statetest::ScopedFileSizeLimit limit (100);
        EXPECT_FALSE (tracker.save (file));
    }

    EXPECT_EQ (bytesOf (file), "[]");
    // A half-written temporary file must not stay behind either.
    EXPECT_EQ (statetest::listFolder (data.getDataFolder()), juce::StringArray (DataFileNames::fileTracker));
}

TEST (ScanFileTracker, HasChangedAndUpdateFileFollowTheFileSystem)
{
    qvtest::TemporaryFolder folder;
    const auto base = folder.getFile();
    // JUCE counts months from 0, so this is 4 June. Whole seconds survive on file systems that
    // store times coarsely.
    const juce::Time someTime (2021, 5, 4, 3, 2, 1);
    const auto laterTime = someTime + juce::RelativeTime::seconds (5);

    const auto file = base.getChildFile ("Plugin.so");
    ASSERT_TRUE (file.replaceWithText ("twelve bytes"));
    // Set after writing, because the write itself moves the time to now.
    ASSERT_TRUE (file.setLastModificationTime (someTime));

    const auto bundle = base.getChildFile ("Bundle.vst3");
    const auto inner = bundle.getChildFile ("Contents/x86_64-linux/Bundle.so");
    ASSERT_TRUE (inner.create());
    ASSERT_TRUE (inner.setLastModificationTime (someTime));
    // The bundle's time comes last, as creating the Contents folder inside it changes that time.
    ASSERT_TRUE (bundle.setLastModificationTime (someTime));

    ScanFileTracker tracker;

    // Nothing is tracked yet: everything counts as changed.
    for (const auto& path : { file.getFullPathName(), bundle.getFullPathName() })
        EXPECT_TRUE (tracker.hasChanged (path)) << path;

    tracker.updateFile (file.getFullPathName());
    tracker.updateFile (bundle.getFullPathName());

    // Stamps count in nanoseconds and juce::Time in milliseconds, hence the factor of a million.
    const auto someTimeNs = someTime.toMilliseconds() * 1000000;
    // The size is the 12 characters of "twelve bytes".
    EXPECT_EQ (tracker.getEntries().at (file.getFullPathName()), (FileStamp { someTimeNs, 12 }));
    // The library inside was created empty, so the bundle's size is 0 although the bundle exists.
    EXPECT_EQ (tracker.getEntries().at (bundle.getFullPathName()), (FileStamp { someTimeNs, 0 }));
    EXPECT_FALSE (tracker.hasChanged (file.getFullPathName()));
    EXPECT_FALSE (tracker.hasChanged (bundle.getFullPathName()));

    // A library replaced inside the bundle, which leaves the bundle folder's own time alone.
    ASSERT_TRUE (inner.replaceWithText ("a rebuilt plug-in binary"));
    // Holds the folder's time at the stamped value, so only the library inside can account for the
    // change.
    ASSERT_TRUE (bundle.setLastModificationTime (someTime));
    EXPECT_TRUE (tracker.hasChanged (bundle.getFullPathName()));

    ASSERT_TRUE (bundle.setLastModificationTime (laterTime));
    EXPECT_TRUE (tracker.hasChanged (bundle.getFullPathName()));

    // The size alone, or the time alone, makes a file changed.
    ASSERT_TRUE (file.replaceWithText ("thirteen bytes"));
    // The time is back at the stamped value, so the 14 bytes of "thirteen bytes" against 12 are
    // the only difference.
    ASSERT_TRUE (file.setLastModificationTime (someTime));
    EXPECT_TRUE (tracker.hasChanged (file.getFullPathName()));

    ASSERT_TRUE (file.replaceWithText ("twelve bytes"));
    // Now the size is 12 again and only the time differs.
    ASSERT_TRUE (file.setLastModificationTime (laterTime));
    EXPECT_TRUE (tracker.hasChanged (file.getFullPathName()));

    // With both values back the file counts as unchanged, although it has been rewritten twice
    // since it was stamped.
    ASSERT_TRUE (file.setLastModificationTime (someTime));
    EXPECT_FALSE (tracker.hasChanged (file.getFullPathName()));

    // Another letter case is another path, even with an identical file behind it.
    const auto otherCase = base.getChildFile ("plugin.so");
    ASSERT_TRUE (file.copyFileTo (otherCase));
    ASSERT_TRUE (otherCase.setLastModificationTime (someTime));
    EXPECT_TRUE (tracker.hasChanged (otherCase.getFullPathName()));

    // A deleted path counts as changed even though it is tracked, and is recorded as 0 and 0.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_TRUE (tracker.hasChanged (file.getFullPathName()));
    tracker.updateFile (file.getFullPathName());
    EXPECT_EQ (tracker.getEntries().at (file.getFullPathName()), FileStamp {});
    // The record is now { 0, 0 }, the same stamp a missing file gets, so comparing stamps alone
    // would say unchanged. A missing file has to count as changed regardless.
    EXPECT_TRUE (tracker.hasChanged (file.getFullPathName()));
}

// Each case starts from a new bundle, stamps it, makes one change and asks whether the tracker
// notices. Modules in the machine folders and the bundle folder itself count; files under
// Resources do not.
TEST (ScanFileTracker, BundleIsStampedByTheFilesThatMakeItUp)
{
    const juce::Time someTime (2021, 5, 4, 3, 2, 1);
    const auto later = someTime + juce::RelativeTime::seconds (5);

    const struct
    {
        const char* name;
        // Returns whether the change could be made, so a failed file operation is not mistaken for
        // a result of the tracker.
        std::function<bool (const juce::File& bundle)> change;
        bool changed;
    } cases[] = {
        { "library rebuilt, its time kept",
          [&] (const auto& b) { auto f = b.getChildFile ("Contents/x86_64-linux/B.so");
                                // The time is put back after the write, which leaves 16 bytes
                                // instead of 7 as the only sign of the rebuild.
                                return f.replaceWithText ("a larger library") && f.setLastModificationTime (someTime); },
          true },
        { "library touched",
          [&] (const auto& b) { return b.getChildFile ("Contents/x86_64-linux/B.so").setLastModificationTime (later); },
          true },
        { "a module for another machine added",
          [&] (const auto& b) { auto f = b.getChildFile ("Contents/aarch64-linux/B.so");
                                // create also makes the aarch64-linux folder. The new module has
                                // the same time as the old one, so it shows only through its 5
                                // bytes on top of the first 7.
                                return f.create() && f.replaceWithText ("other") && f.setLastModificationTime (someTime); },
          true },
        { "a preset changed among the resources",
          [&] (const auto& b) { auto f = b.getChildFile ("Contents/Resources/Presets/p.vstpreset");
                                // Both size and time change here, yet the bundle must stay
                                // unchanged: a preset saved by the user is no reason to scan the
                                // plug-in again.
                                return f.replaceWithText ("new sound") && f.setLastModificationTime (later); },
          false },
        { "the bundle folder touched",
          [&] (const auto& b) { return b.setLastModificationTime (later); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qvtest::TemporaryFolder folder;
        const auto bundle = folder.getFile().getChildFile ("B.vst3");

        for (auto* inside : { "Contents/x86_64-linux/B.so", "Contents/Resources/moduleinfo.json",
                              "Contents/Resources/Presets/p.vstpreset" })
        {
            const auto file = bundle.getChildFile (inside);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("library"));
            ASSERT_TRUE (file.setLastModificationTime (someTime));
        }

        // Has to follow the loop, since creating Contents moves the bundle folder's time.
        ASSERT_TRUE (bundle.setLastModificationTime (someTime));

        ScanFileTracker tracker;
        tracker.updateFile (bundle.getFullPathName());
        // Three files of 7 bytes lie in the bundle, yet the size is 7 and not 21, because only the
        // library counts.
        EXPECT_EQ (tracker.getEntries().at (bundle.getFullPathName()),
                   (FileStamp { someTime.toMilliseconds() * 1000000, 7 }));

        // None of the changes inside touches the bundle folder's own time.
        ASSERT_TRUE (c.change (bundle));
        EXPECT_EQ (tracker.hasChanged (bundle.getFullPathName()), c.changed);
    }
}

TEST (ScanFileTracker, TextsThatAreNotAbsolutePathsAreAlwaysChanged)
{
    qvtest::TemporaryFolder folder;
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    // With the working folder here, "relative.so" names a real file of one byte. A tracker that
    // resolved it would record that size instead of the empty stamp expected below.
    folder.getFile().setAsCurrentWorkingDirectory();
    ASSERT_TRUE (folder.getFile().getChildFile ("relative.so").replaceWithText ("x"));

    ScanFileTracker tracker;

    // The Windows path belongs in this list because it is not absolute on a POSIX system, where
    // the test expects to run.
    for (const juce::String text : { "relative.so", "AudioUnit:Synths/aumu,abcd,Wxyz", "C:\\VST\\x.dll" })
    {
        tracker.updateFile (text);
        EXPECT_EQ (tracker.getEntries().at (text), FileStamp {}) << text;
        EXPECT_TRUE (tracker.hasChanged (text)) << text;
    }

    // Leaves the temporary folder before it is destroyed at the end of the test, and gives later
    // tests the working folder they started with.
    previousWorkingFolder.setAsCurrentWorkingDirectory();
}

// One tracker is saved after each step, and its file must match that of a new tracker given the
// same entries. Whatever the tracker keeps from earlier saves may therefore not show in its
// output. The steps build on each other, so their order matters: "/only" can be forgotten only
// after it was loaded.
TEST (ScanFileTracker, SaveAfterEveryChangeWritesWhatAFreshTrackerWrites)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folder;
    const auto file = getDataFile (DataFileNames::fileTracker);
    const auto plugin = folder.getFile().getChildFile ("Plugin.so");
    ASSERT_TRUE (plugin.replaceWithText ("a plug-in"));

    ScanFileTracker tracker;

    const struct
    {
        const char* name;
        // The return type has to be void, because ASSERT_TRUE inside a step returns without a
        // value. A failure there ends that step but not the loop.
        std::function<void()> change;
    } steps[] = {
        { "empty", [] {} },
        { "loaded", [&] { writeBytes (file, goldenJson); tracker.load (file); } },
        { "a new first and a new last entry", [&] { tracker.setStamp ("/0", { 1, 2 }); tracker.setStamp ("/z", { 3, 4 }); } },
        { "a stamp changed in the middle", [&] { tracker.setStamp ("/p/a.so", { 5, 6 }); } },
        { "a stamp set again unchanged", [&] { tracker.setStamp ("/p/a.so", { 5, 6 }); } },
        { "the first and the last forgotten", [&] { tracker.removeFile ("/0"); tracker.removeFile ("/z"); } },
        { "a real file stamped, then rebuilt", [&] {
              // Stamped before and after the rebuild, so the entry goes from 9 bytes to 16 with no
              // save in between.
              tracker.updateFile (plugin.getFullPathName());
              ASSERT_TRUE (plugin.replaceWithText ("a larger plug-in"));
              tracker.updateFile (plugin.getFullPathName());
          } },
        { "loaded again over it all", [&] { writeBytes (file, "[{\"path\": \"/only\", \"modTime\": 7, \"fileSize\": 8}]"); tracker.load (file); } },
        { "everything forgotten", [&] { tracker.removeFile ("/only"); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        ASSERT_TRUE (tracker.save (file));

        const auto reference = data.getConfigHome().getChildFile ("reference.json");
        // Built from the entries alone and saved once, so this file can't depend on the history of
        // the tracker under test.
        ASSERT_TRUE (makeTracker (tracker.getEntries()).save (reference));
        EXPECT_EQ (bytesOf (file), bytesOf (reference));
    }

    // The last step removed the only entry left. Comparing with the literal also guards against
    // both trackers writing the same wrong text.
    EXPECT_EQ (bytesOf (file), "[]");
}
