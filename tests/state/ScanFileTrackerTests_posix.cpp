/*
 * Checks that scan stamps keep whole nanoseconds, both as read from the file system and after a
 * trip through the tracker's own file. A plain file and a bundle folder get known times, one
 * tracker stamps and saves them, and a second one loads the result and is asked what has changed.
 * The times must be set before updateFile takes the stamps, and moved on only after the reload.
 */
#include "StateTestHelpers.h"

#include "state/ScanFileTracker.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
    bool setModificationTime (const juce::File& file, time_t seconds, long nanoseconds)
    {
        const timespec times[2] = { { seconds, nanoseconds }, { seconds, nanoseconds } };
        return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0;
    }

    bool keepsNanoseconds (const juce::File& file)
    {
        struct stat info;
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && info.st_mtim.tv_nsec == 123;
    }
}

TEST (ScanFileTrackerPosix, StampsAreAsFineAsTheFileSystemAndSurviveTheTrackerFile)
{
    qvtest::TemporaryFolder folder;
    const auto file = folder.getFile().getChildFile ("Plugin.so");
    const auto bundle = folder.getFile().getChildFile ("Bundle.vst3");
    const auto library = bundle.getChildFile ("Contents/x86_64-linux/Bundle.so");
    ASSERT_TRUE (file.replaceWithText ("plug-in"));
    ASSERT_TRUE (library.getParentDirectory().createDirectory());
    ASSERT_TRUE (library.replaceWithText ("module"));

    // Late 2025, and a time a 64-bit count of nanoseconds holds but a double does not.
    const time_t seconds = 1765870000;
    ASSERT_TRUE (setModificationTime (file, seconds, 123));

    // A file system with coarser times drops the 123, and the exact stamps expected below could
    // not come about.
    if (! keepsNanoseconds (file))
        GTEST_SKIP() << "the temporary folder's file system keeps no nanoseconds";

    ASSERT_TRUE (setModificationTime (library, seconds, 123));
    // The bundle folder itself is a minute older than the library, so the stamp expected below can
    // only come from the library inside.
    ASSERT_TRUE (setModificationTime (bundle, seconds - 60, 0));

    ScanFileTracker tracker;
    tracker.updateFile (file.getFullPathName());
    tracker.updateFile (bundle.getFullPathName());
    // The cast keeps the product in 64 bits. Doubles of this size are 256 apart, so both 123 and
    // the later 124 would round to 0 and look unchanged.
    const juce::int64 expectedTime = seconds * (juce::int64) 1000000000 + 123;
    EXPECT_EQ (tracker.getEntries().at (file.getFullPathName()), (FileStamp { expectedTime, 7 }));
    EXPECT_EQ (tracker.getEntries().at (bundle.getFullPathName()), (FileStamp { expectedTime, 6 }));

    const auto trackerFile = folder.getFile().getChildFile ("tracker.json");
    ASSERT_TRUE (tracker.save (trackerFile));
    ScanFileTracker reloaded;
    reloaded.load (trackerFile);
    EXPECT_EQ (reloaded.getEntries(), tracker.getEntries());

    for (const auto& path : { file, bundle })
        EXPECT_FALSE (reloaded.hasChanged (path.getFullPathName())) << path.getFullPathName();

    // A nanosecond later is a change, for a file and for the library inside a bundle.
    ASSERT_TRUE (setModificationTime (file, seconds, 124));
    ASSERT_TRUE (setModificationTime (library, seconds, 124));

    for (const auto& path : { file, bundle })
        EXPECT_TRUE (reloaded.hasChanged (path.getFullPathName())) << path.getFullPathName();
}
