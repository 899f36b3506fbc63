// The recorded run: the real command line over one fixed layout of fixture plug-ins, through a
// fixed sequence of scans, stops, kills and listings, compared line by line with the record
// committed in recorded/fixture-run.txt. It pins everything the program does at once (the
// log, the exit codes, every byte of every state file but the clock's), so that moving code
// around in the engine shows as a difference at the first line it changes.
//
// Nothing in the record may follow from the machine: every plug-in file gets a fixed
// modification time and is padded with zeros to a fixed size, since the fixtures' own sizes
// follow the compiler and the build type (an ELF loader never reads past the segments its
// headers name), each search folder holds at most one file of each format
// (the system lists a folder in an order of its own), the moments of the stop and the kill
// are fixed by the fixtures' gate and the kill switch, and RunMasks replaces what the clock
// and the temporary folders decide.
//
// A deliberate change of behaviour is recorded again with QV_RECORD_RUN=1 (see README.md).
#include "CliProcess.h"
#include "RecordedRun.h"
#include "../support/KillSwitch.h"
#include "../support/TestSupport.h"

#include "state/CrashMarker.h"
#include "state/DataFolder.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** Where a fixture goes in the layout: its search folder, and its name there. */
    struct Placement
    {
        const char* folder;
        const char* fixture;
        const char* name = nullptr;
    };

    // The search folders in the order the scans name them. Each holds at most one VST and one
    // VST3 file, however deep, so that the order of their files is the order of the folders.
    const Placement layout[] = {
        { "01-good", QV_FIXTURE_TRIVIAL_VST, "Alpha.so" },
        { "01-good", QV_FIXTURE_TRIVIAL_VST3 },
        // Loaded in the scanner's own process, as Waves' shell is.
        { "02-shell", QV_FIXTURE_SHELL_VST, "QvWaveShell.so" },
        { "02-shell", QV_FIXTURE_THREE_CLASS_VST3 },
        // The same plug-in ID as Alpha.so.
        { "03-same-id", QV_FIXTURE_TRIVIAL_VST, "Beta.so" },
        { "03-same-id", QV_FIXTURE_ODD_NAME_VST3 },
        { "04-crash", QV_FIXTURE_SEGFAULT_VST },
        { "04-crash", QV_FIXTURE_ABORT_VST3 },
        { "05-crash-at-exit", QV_FIXTURE_CRASH_AT_EXIT_VST },
        { "06-exit", QV_FIXTURE_EXIT_VST },
        { "07-no-entry", QV_FIXTURE_NO_ENTRY_VST },
        // Made 32-bit x86 by makeIncompatible.
        { "08-incompatible", QV_FIXTURE_TRIVIAL_VST, "Old32.so" },
        // Both wait for their gate file: the stop comes while Slow.so loads, and in the scan of
        // four at once Later.so, started first, ends last.
        { "09-slow", QV_FIXTURE_SLOW_VST },
        { "10-later", QV_FIXTURE_SLOW_VST, "Later.so" },
        { "11-junk", QV_FIXTURE_JUNK_VST },
        { "11-junk", QV_FIXTURE_CONTROL_CHARACTERS_VST3 },
        { "12-missing-dependency", QV_FIXTURE_MISSING_DEPENDENCY_VST },
        { "13-unresolved-symbol", QV_FIXTURE_UNRESOLVED_SYMBOL_VST },
        { "14-odd-names", QV_FIXTURE_ODD_FILENAMES_DIR "/Grüße Ω.so" },
        { "14-odd-names", QV_FIXTURE_TEXT_VST3 },
        { "15-quote", QV_FIXTURE_ODD_FILENAMES_DIR "/Double \"Quote\".so" },
        { "16-linked-entry", QV_FIXTURE_LINKED_ENTRY_VST },
        { "16-linked-entry", QV_FIXTURE_LINKED_ENTRY_LIBRARY },
        { "17-empty", QV_FIXTURE_EMPTY_VST },
        // Reached only through a link of 18-links (see makeLinks).
        { "elsewhere", QV_FIXTURE_LINGERING_THREAD_VST },
        { "elsewhere", QV_FIXTURE_LINGERING_THREAD_VST3 },
    };

    // 18-links holds a link to ../elsewhere, which links back to 18-links; 19-reached-before
    // is a link to 01-good, a search folder the walk has been through already.
    const char* const searchFolders[] = { "01-good",
                                          "02-shell",
                                          "03-same-id",
                                          "04-crash",
                                          "05-crash-at-exit",
                                          "06-exit",
                                          "07-no-entry",
                                          "08-incompatible",
                                          "09-slow",
                                          "10-later",
                                          "11-junk",
                                          "12-missing-dependency",
                                          "13-unresolved-symbol",
                                          "14-odd-names",
                                          "15-quote",
                                          "16-linked-entry",
                                          "17-empty",
                                          "18-links",
                                          "19-reached-before" };

    // A time in whole seconds, which every file system keeps exactly, long before any test ran.
    constexpr time_t layoutTime = 1704067200; // 2024-01-01 00:00:00 UTC
    constexpr time_t changeTime = layoutTime + 86400;

    // Larger than any fixture in any build type, so that the padding always fits.
    constexpr off_t paddedSizeBase = 4 * 1024 * 1024;
    constexpr off_t paddedSizeStep = 64 * 1024;

    bool setTime (const juce::File& file, time_t seconds)
    {
        const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
        return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    /** A plug-in library (a VST file, a VST3 bundle's module), as opposed to a library one
        needs, an empty file or a text file with a plug-in's name.
    */
    bool isPluginLibrary (const juce::File& file)
    {
        return file.existsAsFile() && ! file.isSymbolicLink() && file.hasFileExtension (".so") && file.getSize() > 0;
    }

    /** Every file and folder under the folder, links themselves but not what they lead to,
        sorted by path.
    */
    juce::Array<juce::File> everythingUnder (const juce::File& folder)
    {
        juce::Array<juce::File> found;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            found.add (entry.getFile());

        std::sort (found.begin(), found.end());
        return found;
    }
} // namespace

class RecordedRun : public ::testing::Test
{
protected:
    qvtest::TemporaryFolder root;
    qvtest::TemporaryDataFolder data;
    juce::File plugins = root.getFile().getChildFile ("plug-ins");
    juce::File gate = root.getFile().getChildFile ("gate");

    // What the fixtures and the scanner would take from the test's own environment.
    qvtest::ScopedEnvironmentVariable gated{ "QV_FIXTURE_GATE", gate.getFullPathName() };
    qvtest::ScopedEnvironmentVariable say{ "QV_FIXTURE_SAY", std::nullopt };
    qvtest::ScopedEnvironmentVariable slowMs{ "QV_FIXTURE_SLOW_MS", std::nullopt };
    qvtest::ScopedEnvironmentVariable noise{ "QV_FIXTURE_NOISE", std::nullopt };
    qvtest::ScopedEnvironmentVariable helperSeconds{ "QV_FIXTURE_HELPER_SECONDS", std::nullopt };

    juce::File file (const juce::String& relativePath) const { return plugins.getChildFile (relativePath); }
    juce::File dataFile (const char* name) const { return data.getDataFolder().getChildFile (name); }
    juce::StringArray marker() const { return readLoadingMarkerLines (dataFile (DataFileNames::loadingMarker)); }

    void makeLayout()
    {
        for (const auto& placement : layout)
            qvtest::copyFixture (juce::String::fromUTF8 (placement.fixture), plugins.getChildFile (placement.folder),
                                 juce::String::fromUTF8 (placement.name));

        makeIncompatible (file ("08-incompatible/Old32.so"));
        makeLinks();
        gate.createDirectory();

        // Sizes and times of their own, in a fixed order: whatever the build or the clock, the
        // tracker and the cache hold the same stamps.
        int index = 0;

        for (const auto& entry : everythingUnder (plugins))
        {
            if (isPluginLibrary (entry))
            {
                ASSERT_TRUE (padTo (entry, paddedSizeBase + paddedSizeStep * index)) << entry.getFullPathName();
            }

            ASSERT_TRUE (setTime (entry, layoutTime + 60 * index)) << entry.getFullPathName();
            ++index;
        }
    }

    static void makeIncompatible (const juce::File& library)
    {
        // The good plug-in as a 32-bit x86 build would start: the same file with a 32-bit header.
        juce::FileOutputStream out (library);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (4);
        out.writeByte (1); // ELFCLASS32
        out.setPosition (0x12);
        out.writeShort (3); // EM_386
    }

    void makeLinks()
    {
        const auto links = plugins.getChildFile ("18-links");
        ASSERT_TRUE (links.createDirectory());
        ASSERT_TRUE (file ("elsewhere").createSymbolicLink (links.getChildFile ("Extra"), false));
        ASSERT_TRUE (links.createSymbolicLink (file ("elsewhere/Back"), false));
        ASSERT_TRUE (file ("01-good").createSymbolicLink (file ("19-reached-before"), false));
    }

    static bool padTo (const juce::File& library, off_t size)
    {
        return library.getSize() <= size && ::truncate (library.getFullPathName().toRawUTF8(), size) == 0;
    }

    /** Puts other bytes into the file (padded to a size of their own) and a later time. */
    static void change (const juce::File& library, const char* replacement, off_t size)
    {
        const auto bytes = qvtest::readBytes (juce::File (replacement));
        ASSERT_TRUE (library.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (padTo (library, size));
        ASSERT_TRUE (setTime (library, changeTime));
    }

    juce::StringArray scan (std::initializer_list<const char*> options) const
    {
        juce::StringArray arguments;

        for (auto* option : options)
            arguments.add (option);

        // No plug-in here takes long; the limits only keep a loaded machine from making one
        // that waits for its gate a time-out.
        arguments.addArray ({ "--timeout", "60", "--retry-timeout", "120" });

        for (auto* folder : searchFolders)
            arguments.add (file (folder).getFullPathName());

        return arguments;
    }

    bool release (const char* name) const { return gate.getChildFile (name).create().wasOk(); }
    bool hold (const char* name) const { return gate.getChildFile (name).deleteFile(); }

    /** Starts a command that the test steers while it runs, and records it once it ended. */
    static qvtest::RecordedCommand ended (qvtest::CliProcess& cli, const juce::String& title,
                                          const juce::StringArray& arguments)
    {
        const auto finished = cli.waitForExit (60000);
        return { title, arguments, finished ? cli.getExitCode() : INT_MIN, cli.getOutput(), cli.getErrorOutput() };
    }

    bool waitForMarker (const std::function<bool (const juce::StringArray&)>& condition) const
    {
        return qvtest::pumpUntil ([&] { return condition (marker()); }, 60000);
    }

    static juce::File expectedRecord() { return juce::File (QV_RECORDED_RUN_FILE); }
};

TEST_F (RecordedRun, TheSequenceOfScansGivesTheRecordedLogsExitCodesAndStateFiles)
{
#if JUCE_DEBUG
    // The record is of the program as scripts/test.sh builds it. A debug build of JUCE adds its
    // banner, its assertions and its leak reports to what the program and its children print,
    // and the records keep what a child printed.
    GTEST_SKIP() << "the recorded run holds a release build's output";
#endif

    ASSERT_NO_FATAL_FAILURE (makeLayout());

    qvtest::RunMasks masks;
    masks.addFolder (plugins, "<plugins>");
    masks.addFolder (data.getDataFolder(), "<data>");
    masks.addFolder (data.getConfigHome(), "<config>");
    masks.addFolder (root.getFile(), "<temporary>");
    masks.addPluginFilesUnder (plugins);

    qvtest::RunRecord record (masks, data.getDataFolder(),
                              "# The command-line scanner over the fixture layout of tests/cli/RecordedRunTests.cpp,\n"
                              "# with every time, duration and temporary path masked (tests/cli/RecordedRun.cpp).\n"
                              "# Record it again: QV_RECORD_RUN=1 ctest --test-dir build -R RecordedRun\n",
                              // Every plug-in here ends within a second; a command that hangs is
                              // recorded as such well before CTest's limit ends the whole test.
                              60000);

    const auto slow = file ("09-slow/Slow.so").getFullPathName();
    const auto later = file ("10-later/Later.so").getFullPathName();
    ASSERT_TRUE (release ("Slow.so") && release ("Later.so"));

    // 1. The first scan, one file at a time.
    record.run ("1. A first scan, one file at a time", scan ({ "--jobs", "1" }));
    const auto afterOneAtATime = record.describeDataFolder();

    // 2. The same from scratch, four at once; Later.so starts before Slow.so and is let end
    // only after it, so the log and the state files must follow the order of the starts.
    ASSERT_TRUE (data.getDataFolder().deleteRecursively());
    record.note ("The data folder deleted; Later.so, started before Slow.so, ends after it.");
    {
        ASSERT_TRUE (hold ("Slow.so") && hold ("Later.so"));
        const auto arguments = scan ({ "--jobs", "4" });
        qvtest::CliProcess cli (arguments);
        ASSERT_TRUE (waitForMarker ([&] (auto& files) { return files.contains (later) && files.contains (slow); }))
            << "the two were never in flight together\n"
            << cli.getOutput();
        ASSERT_TRUE (release ("Slow.so"));
        ASSERT_TRUE (waitForMarker ([&] (auto& files) { return ! files.contains (slow); })) << cli.getOutput();
        ASSERT_TRUE (release ("Later.so"));
        record.add (ended (cli, "2. The same from scratch, four files at once", arguments));
    }

    const auto afterFourAtOnce = record.describeDataFolder();
    EXPECT_EQ (qvtest::describeFirstDifferences (afterOneAtATime, afterFourAtOnce), "")
        << "four at once left other state files than one at a time";

    // 3. A scan stopped as Slow.so loads: what the files before it found, and nothing of it.
    ASSERT_TRUE (data.getDataFolder().deleteRecursively());
    record.note ("The data folder deleted; SIGINT once the crash marker names Slow.so.");
    {
        ASSERT_TRUE (hold ("Slow.so"));
        const auto arguments = scan ({ "--jobs", "1" });
        qvtest::CliProcess cli (arguments);
        ASSERT_TRUE (waitForMarker ([&] (auto& files) { return files == juce::StringArray (slow); }))
            << cli.getOutput();
        cli.sendSignal (SIGINT);
        record.add (ended (cli, "3. A scan stopped while Slow.so loads", arguments));
        ASSERT_TRUE (release ("Slow.so"));
    }

    // 4. A scan killed as the scanner loads the shell in its own process, then the scan after.
    {
        const qvtest::ScopedKillSwitch killSwitch ({ "QvWaveShell.so", "load", 1 });
        record.run ("4a. A scan killed as the shell loads in the scanner", scan ({ "--jobs", "1" }));
    }

    record.run ("4b. The scan after the kill", scan ({ "--jobs", "1" }));

    // 5. A rescan, a scan after two files changed, and a file taken off the exclude list.
    record.run ("5a. A rescan", scan ({ "--rescan", "--jobs", "2" }));

    record.note ("Beta.so now holds the shell; Exit.so, excluded, got a new time and size.");
    ASSERT_NO_FATAL_FAILURE (
        change (file ("03-same-id/Beta.so"), QV_FIXTURE_SHELL_VST, paddedSizeBase - paddedSizeStep));
    ASSERT_NO_FATAL_FAILURE (
        change (file ("06-exit/Exit.so"), QV_FIXTURE_EXIT_VST, paddedSizeBase - 2 * paddedSizeStep));
    record.run ("5b. A scan after two files changed", scan ({ "--jobs", "3" }));

    record.run ("5c. The file without an entry point taken off the exclude list",
                { "--forget", file ("07-no-entry/NoEntry.so").getFullPathName() });
    record.run ("5d. The scan after it", scan ({ "--jobs", "1" }));

    // 6. The listings.
    record.run ("6a. The cache as a table", { "--list" });
    record.run ("6b. The cache for scripts", { "--list", "--json" });
    record.run ("6c. The exclude list", { "--excluded" });

    const auto actual = record.getText();

    if (juce::SystemStats::getEnvironmentVariable ("QV_RECORD_RUN", {}) == "1")
    {
        ASSERT_TRUE (expectedRecord().getParentDirectory().createDirectory());
        ASSERT_TRUE (expectedRecord().replaceWithText (actual, false, false, "\n"));
        std::cout << "Recorded the run in " << expectedRecord().getFullPathName() << "\n";
        return;
    }

    ASSERT_TRUE (expectedRecord().existsAsFile())
        << expectedRecord().getFullPathName() << " is missing; QV_RECORD_RUN=1 makes it";

    const auto differences = qvtest::describeFirstDifferences (expectedRecord().loadFileAsString(), actual);

    if (differences.isNotEmpty())
    {
        // The whole record, for a diff of one's own or for recording it after a look.
        const auto artefact = juce::File (QV_TEST_ARTEFACT_DIR).getChildFile ("recorded-run.txt");
        artefact.getParentDirectory().createDirectory();
        artefact.replaceWithText (actual, false, false, "\n");

        FAIL() << "the run differs from " << expectedRecord().getFullPathName()
               << " (whole run: " << artefact.getFullPathName() << "):\n"
               << differences;
    }
}
