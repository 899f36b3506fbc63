#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** How far a running scan is, as it tells other processes of the same user: a window that
    cannot scan while another process holds the data folder shows it.
*/
struct ScanProgress
{
    int filesDone = 0;
    int filesOfScan = 0; ///< every file the scan loads so far, second attempts included

    bool operator== (const ScanProgress& other) const noexcept
    {
        return filesDone == other.filesDone && filesOfScan == other.filesOfScan;
    }

    bool operator!= (const ScanProgress& other) const noexcept { return ! operator== (other); }
};

/** Replaces the progress file with one small JSON object ({"filesDone":12,"filesOfScan":196})
    in one rename, so that a reader sees the old or the new one, never half of it. It does
    not wait for the disk: the file only matters while its scan runs. False when it could
    not be written.
*/
bool writeScanProgress (const juce::File& file, ScanProgress progress);

/** What a progress file says; nothing for a missing file, or for one that is not what
    writeScanProgress writes (another program's, cut short, too large to be one, counts
    that make no sense).
*/
std::optional<ScanProgress> readScanProgress (const juce::File& file);
