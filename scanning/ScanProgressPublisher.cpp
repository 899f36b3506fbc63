/*
 * Keeps only the newest count in memory, so one held back by the interval is replaced by the next
 * or written by a later writeWhenDue().
 */
#include "scanning/ScanProgressPublisher.h"

namespace
{
    constexpr juce::uint32 minimumIntervalMs = 250;
}

void ScanProgressPublisher::begin (const juce::File& progressFile, ScanProgress progress)
{
    // Runs before the new path is stored, because it deletes the file of the old one.
    clear();
    file = progressFile;
    latest = progress;

    if (file != juce::File())
        write();
}

void ScanProgressPublisher::publish (ScanProgress progress)
{
    if (file == juce::File() || progress == latest)
        return;

    latest = progress;
    pending = true;
    writeWhenDue();
}

void ScanProgressPublisher::writeWhenDue()
{
    // Unsigned subtraction stays right when the millisecond counter wraps to 0.
    if (pending && juce::Time::getMillisecondCounter() - lastWriteMs >= minimumIntervalMs)
        write();
}

void ScanProgressPublisher::write()
{
    // A file that cannot be written only leaves a waiting window with less to show.
    if (file.getParentDirectory().createDirectory())
        writeScanProgress (file, latest);

    // Cleared after a failed write too: that count is not tried again.
    pending = false;
    lastWriteMs = juce::Time::getMillisecondCounter();
}

void ScanProgressPublisher::clear()
{
    if (file != juce::File())
        file.deleteFile();

    // Without a path publish() returns early, so nothing recreates the deleted file.
    file = juce::File();
    pending = false;
}
