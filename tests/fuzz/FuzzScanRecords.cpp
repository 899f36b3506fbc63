// The records file, as ScanRecords::load reads it before every scan: a file that grows by
// appending, so a scanner killed mid-line leaves it cut anywhere. Each record it takes must
// read back from the line toLine() makes of it, which is how update() stores it, as a record
// that toLine() writes the same: what the file says of a plug-in must not drift from one scan
// to the next. (The records themselves may differ where the line holds nothing: a duration of
// an attempt that has neither start nor outcome is not kept.) A damaged line costs only its own
// record, and the compaction at a scan's end writes the file without it: what it leaves reads
// back as the same records, with nothing damaged.

#include "FuzzInput.h"

#include "state/ScanRecords.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzinput::writeFile ("scan-file-records.jsonl", data, size);

    ScanRecords records;

    if (records.load (file) == ScanRecords::LoadResult::damaged)
    {
        fuzzinput::check (records.getRecords().empty(), "a damaged records file gave records");
        return 0;
    }

    const auto linesOf = [] (const ScanRecords& r)
    {
        juce::String lines;

        for (const auto& [path, record] : r.getRecords())
            lines << ScanRecords::toLine (path, record) << "\n";

        return lines;
    };

    const auto lines = linesOf (records);

    const auto rewritten = fuzzinput::getFolder().getChildFile ("scan-file-records-rewritten.jsonl");
    fuzzinput::check (rewritten.replaceWithText (lines, false, false, "\n"), "cannot write the records' lines");

    ScanRecords reloaded;
    fuzzinput::check (reloaded.load (rewritten) == ScanRecords::LoadResult::loaded
                          && reloaded.getNumDamagedLines() == 0,
                      "the records' own lines read as damaged");
    fuzzinput::check (linesOf (reloaded) == lines, "the records' own lines read back otherwise");

    fuzzinput::check (records.compact(), "the records could not be compacted");
    fuzzinput::check (records.getNumDamagedLines() == 0, "the compaction kept damaged lines");

    ScanRecords compacted;
    fuzzinput::check (compacted.load (file) == ScanRecords::LoadResult::loaded && compacted.getNumDamagedLines() == 0,
                      "the compacted file holds damaged lines");
    fuzzinput::check (linesOf (compacted) == lines, "the compacted file reads back otherwise");
    return 0;
}
