// The progress file of another process's scan, as a waiting window reads it: whatever a
// scanner killed half-way, another program or a damaged disk left there. What it accepts
// must come back the same through the writer.

#include "FuzzInput.h"

#include "state/ScanProgressFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzinput::writeFile ("PluginScanner-Progress.json", data, size);
    const auto progress = readScanProgress (file);

    if (! progress.has_value())
        return 0;

    fuzzinput::check (progress->filesDone >= 0 && progress->filesDone <= progress->filesOfScan,
                      "the counts make no sense");

    const auto rewritten = fuzzinput::getFolder().getChildFile ("rewritten.json");
    fuzzinput::check (writeScanProgress (rewritten, *progress), "the counts could not be written");
    fuzzinput::check (readScanProgress (rewritten) == progress, "the counts changed on their way through the file");
    return 0;
}
