// The file tracker, as ScanFileTracker::load reads it before every scan. Whatever it takes
// from a file must read back the same once saved: a stamp that changed on the way would make
// every later scan load the file again, or never again.

#include "FuzzInput.h"

#include "state/ScanFileTracker.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzinput::writeFile ("scan-file-tracker.json", data, size);

    ScanFileTracker tracker;
    const auto read = tracker.load (file);

    if (read != StateFileRead::read)
    {
        fuzzinput::check (tracker.getEntries().empty(), "a tracker that was not read has entries");
        return 0;
    }

    const auto saved = fuzzinput::getFolder().getChildFile ("scan-file-tracker-saved.json");
    fuzzinput::check (tracker.save (saved), "the loaded tracker could not be saved");

    ScanFileTracker reloaded;
    fuzzinput::check (reloaded.load (saved) != StateFileRead::damaged, "a saved tracker reads as damaged");
    fuzzinput::check (reloaded.getEntries() == tracker.getEntries(), "a saved tracker reads back with other stamps");
    return 0;
}
