// How many files a scan keeps in flight: the rule as a table, no child and no file.
#include "scanning/ScanQueue.h"

#include <gtest/gtest.h>

// Each row is one call of mayStartAnotherFile. Without keepBusy only inFlight against most counts:
// 7 of 8 may start another on 2 processors. With keepBusy, most still caps, below processors a
// file may start, and from there on it needs busy below processors and no secondAttempts.
TEST (FilesAtOnce, BeyondTheProcessorsAFileStartsOnlyWhileTheChildrenLeaveOneIdle)
{
    struct Case
    {
        const char* what;
        // busy can exceed inFlight, as in the row with 3 files and 5 busy, and -1 stands for a
        // count that could not be had; that bars a start only once the processors are filled.
        int inFlight, busy, processors, most;
        bool keepBusy, secondAttempts, mayStart;
    };

    const Case cases[] = {
        { "fixed: below the number",                         3,  3, 2, 4, false, false, true },
        { "fixed: at the number, whatever is idle",          4,  0, 2, 4, false, false, false },
        { "fixed: beyond the processors when told",          7,  7, 2, 8, false, false, true },
        { "busy: below the processors, all busy",            1,  1, 2, 4, true,  false, true },
        { "busy: at the processors, one idle",               2,  1, 2, 4, true,  false, true },
        { "busy: at the processors, all busy",               2,  2, 2, 4, true,  false, false },
        { "busy: their own helpers keep them busy too",      3,  5, 2, 4, true,  false, false },
        { "busy: beyond, all asleep, up to the most",        3,  0, 2, 4, true,  false, true },
        { "busy: never beyond the most",                     4,  0, 2, 4, true,  false, false },
        { "busy: what is busy cannot be told",               2, -1, 2, 4, true,  false, false },
        { "busy: below the processors though it cannot be",  1, -1, 2, 4, true,  false, true },
        { "busy: a most below the processors holds",         1,  0, 4, 1, true,  false, false },
        { "busy: second attempts stay at the processors",    2,  0, 2, 4, true,  true,  false },
        { "busy: second attempts fill the processors",       1,  1, 2, 4, true,  true,  true },
    };

    // The row's text is streamed into a failure, so a broken case is named and the later rows
    // still run.
    for (const auto& c : cases)
        EXPECT_EQ (mayStartAnotherFile (c.inFlight, c.busy, c.processors, c.most, c.keepBusy, c.secondAttempts), c.mayStart)
            << c.what;
}
