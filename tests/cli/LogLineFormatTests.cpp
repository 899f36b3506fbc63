/*
 * Checks that formatLogLine puts the time in square brackets ahead of the message.
 */
#include <gtest/gtest.h>

#include "ui/LogLineFormat.h"

TEST (LogLineFormat, StampsTheHourWithoutLeadingZeroAndTwoDigitMinutesAndSeconds)
{
    const struct
    {
        int hours, minutes, seconds;
        const char* expected;
    } cases[] = {
        { 9, 5, 7, "[9:05:07] Scanned: /x.so" },
        { 14, 30, 0, "[14:30:00] Scanned: /x.so" },
        { 0, 0, 0, "[0:00:00] Scanned: /x.so" },
        { 23, 59, 59, "[23:59:59] Scanned: /x.so" },
    };

    for (auto& c : cases)
    {
        // With 999 milliseconds, rounding would show: 23:59:59.999 must still read 23:59:59.
        // Months count from 0, so 2 is March.
        const juce::Time time (2024, 2, 29, c.hours, c.minutes, c.seconds, 999, true);
        EXPECT_EQ (formatLogLine (time, "Scanned: /x.so"), c.expected);
    }
}
