#pragma once

#include "state/ScanProgressFile.h"

#include <juce_core/juce_core.h>

/** Keeps the data folder's progress file up to date while a scan runs, for a window that
    waits for the folder: at most four writes a second however fast files end, the last count
    written once it is due, and no file once the scan is over. Message thread only.
*/
class ScanProgressPublisher final
{
public:
    ScanProgressPublisher() = default;
    ~ScanProgressPublisher() { clear(); }

    /** Writes the scan's first count to the file at once (none: nothing is ever written). */
    void begin (const juce::File& progressFile, ScanProgress progress);

    /** The scan's count now: written at once when the last write is old enough, else later. */
    void publish (ScanProgress progress);

    /** Writes a count that was held back, once it is due. */
    void writeWhenDue();

    /** Deletes the file: the scan is over. */
    void clear();

private:
    void write();

    juce::File file;
    ScanProgress latest;
    bool pending = false;
    juce::uint32 lastWriteMs = 0;

    JUCE_DECLARE_NON_COPYABLE (ScanProgressPublisher)
};
