/*
 * Drives one ProgressLine through a scan's steps and checks its text after each: format first,
 * then counts, then the last finished file, shortened to fit the width asked for.
 */
#include <gtest/gtest.h>

#include "cli/ProgressLine.h"

TEST (ProgressLine, ShowsFormatCountsFilesInFlightAndFileWithinTheWidth)
{
    ProgressLine line;
    EXPECT_EQ (line.getText (80), "");

    line.startFormat ("VST3");
    EXPECT_EQ (line.getText (80), "VST3 ...");

    line.setCounts (0, 4, 2);
    EXPECT_EQ (line.getText (80), "VST3 0/4 (2 in flight)");

    line.fileDone ("/usr/lib/vst3/Some Reverb.vst3");
    line.setCounts (3, 4, 1);

    // The part before the path takes 23 columns and the path 30, so 53 just fits. At 52 the path
    // gets 29: three dots and its last 26 characters. At 26 only the dots would fit, so the path
    // is dropped.
    const struct
    {
        int width;
        const char* expected;
    } cases[] = {
        { 80, "VST3 3/4 (1 in flight) /usr/lib/vst3/Some Reverb.vst3" },
        { 53, "VST3 3/4 (1 in flight) /usr/lib/vst3/Some Reverb.vst3" },
        { 52, "VST3 3/4 (1 in flight) .../lib/vst3/Some Reverb.vst3" },
        { 34, "VST3 3/4 (1 in flight) ...erb.vst3" },
        { 26, "VST3 3/4 (1 in flight)" },
        { 4, "VST3" },
    };

    for (auto& c : cases)
    {
        const auto text = line.getText (c.width);
        EXPECT_EQ (text, c.expected) << c.width;
        EXPECT_LE (text.length(), c.width) << text;
    }

    // Nothing in flight: the count of those is left out.
    line.setCounts (4, 4, 0);
    EXPECT_EQ (line.getText (80), "VST3 4/4 /usr/lib/vst3/Some Reverb.vst3");

    // The next format starts its own count.
    line.startFormat ("VST");
    line.setCounts (1, 1, 0);
    line.fileDone ("/x.so");
    EXPECT_EQ (line.getText (80), "VST 1/1 /x.so");
}
