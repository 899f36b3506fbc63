#include <gtest/gtest.h>

#include "cli/ProgressLine.h"

TEST (ProgressLine, WorksOutTheFormatsTotalFromTheFractionDone)
{
    const struct
    {
        int done;
        float fraction;
        int total;
    } cases[] = {
        { 1, 1.0f / 3.0f, 3 },   // the fraction is a float: 1/3 is not exact
        { 3, 0.3f, 10 },
        { 7, 7.0f / 4096.0f, 4096 },
        { 2, 1.0f, 2 },
        { 1, 0.6f, 2 },          // entries the engine skipped unreported count as not done
        { 0, 0.5f, 0 },
        { 4, 0.0f, 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (ProgressLine::estimateTotal (c.done, c.fraction), c.total) << c.done << " at " << c.fraction;
}

TEST (ProgressLine, ShowsFormatCountsAndFileWithinTheWidth)
{
    ProgressLine line;
    EXPECT_EQ (line.getText (80), "");

    line.startFormat ("VST3");
    EXPECT_EQ (line.getText (80), "VST3 ...");

    const juce::String path ("/usr/lib/vst3/Some Reverb.vst3");
    line.fileDone (0.25f, path);
    line.fileDone (0.5f, "/usr/lib/vst3/Other.vst3");
    line.fileDone (0.75f, path);

    const struct
    {
        int width;
        const char* expected;
    } cases[] = {
        { 80, "VST3 3/4 /usr/lib/vst3/Some Reverb.vst3" },
        { 39, "VST3 3/4 /usr/lib/vst3/Some Reverb.vst3" },
        { 38, "VST3 3/4 .../lib/vst3/Some Reverb.vst3" },
        { 20, "VST3 3/4 ...erb.vst3" },
        { 12, "VST3 3/4" },
        { 4, "VST3" },
    };

    for (auto& c : cases)
    {
        const auto text = line.getText (c.width);
        EXPECT_EQ (text, c.expected) << c.width;
        EXPECT_LE (text.length(), c.width) << text;
    }

    // The next format starts its own count.
    line.startFormat ("VST");
    line.fileDone (1.0f, "/x.so");
    EXPECT_EQ (line.getText (80), "VST 1/1 /x.so");
}
