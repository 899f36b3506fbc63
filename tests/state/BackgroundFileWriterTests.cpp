/*
 * Checks the writer against real files in a temporary folder, by the bytes on disk and by the
 * outcomes it hands back. A batch is queued by write, waitUntilIdle has to come before the disk is
 * inspected, and takeOutcomes gives one entry per file in the order queued. Destroying the writer
 * also finishes what was queued, which the second test relies on instead of waiting.
 */
#include "state/BackgroundFileWriter.h"

#include "tests/state/StateTestHelpers.h"

#include <gtest/gtest.h>

using Result = BackgroundFileWriter::Result;

TEST (BackgroundFileWriter, WritesEachBatchInOrderAndStopsAtAFileItCannotWrite)
{
    qvtest::TemporaryFolder folder;
    const auto cache = folder.getFile().getChildFile ("data/cache.xml");
    const auto tracker = folder.getFile().getChildFile ("data/tracker.json");

    BackgroundFileWriter writer;
    writer.write ({ { cache, "plug-ins 1" }, { tracker, std::string ("stamps 1") } });
    writer.waitUntilIdle();

    EXPECT_EQ (statetest::bytesOf (cache), "plug-ins 1");
    EXPECT_EQ (statetest::bytesOf (tracker), "stamps 1");

    // A folder in the cache's place: the stamps of the same batch must not reach the disk
    // without the plug-ins they stand for.
    ASSERT_TRUE (cache.deleteFile());
    // A folder that holds something cannot simply be replaced by a file, so writing the cache has
    // to fail.
    ASSERT_TRUE (cache.getChildFile ("keep").create());
    writer.write ({ { cache, "plug-ins 2" }, { tracker, std::string ("stamps 2") } });
    writer.waitUntilIdle();

    EXPECT_EQ (statetest::bytesOf (tracker), "stamps 1");

    const auto outcomes = writer.takeOutcomes();
    ASSERT_EQ (outcomes.size(), 4u);
    EXPECT_EQ (outcomes[0].file, cache);
    EXPECT_EQ (outcomes[0].result, Result::written);
    EXPECT_EQ (outcomes[1].result, Result::written);
    EXPECT_EQ (outcomes[2].result, Result::failed);
    EXPECT_EQ (outcomes[3].file, tracker);
    EXPECT_EQ (outcomes[3].result, Result::notAttempted);
    EXPECT_TRUE (writer.takeOutcomes().empty());
}

TEST (BackgroundFileWriter, ABatchAskedForIsWrittenEvenWhenTheWriterGoesAtOnce)
{
    qvtest::TemporaryFolder folder;
    // Eight MiB per batch makes it likely that work is still pending when the writer is destroyed.
    const std::string large (8 * 1024 * 1024, 'x');

    {
        BackgroundFileWriter writer;

        for (int i = 0; i < 3; ++i)
            writer.write ({ BackgroundFileWriter::FileContent { folder.getFile().getChildFile ("cache.xml"), large + std::to_string (i) } });
    }

    EXPECT_EQ (statetest::bytesOf (folder.getFile().getChildFile ("cache.xml")), large + "2");
}
