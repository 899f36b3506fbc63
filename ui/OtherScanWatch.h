#pragma once

#include <juce_core/juce_core.h>

/** Follows another process of this user that holds the data folder's lock (a command-line
    scan, or --forget) while the window does not scan: whether one holds it, and when it lets
    go. The lock is only taken and let go at once to look, never kept, and looked at only at
    the window's start, while another process is known to hold it, and when a scan's progress
    file shows up: so it cannot get in the way of a command-line scan that starts. Message
    thread only.
*/
class OtherScanWatch final
{
public:
    /** What a look at the lock found. */
    enum class Look
    {
        free,           ///< nobody holds the folder, as before
        released,       ///< the other process let go since the last look
        heldByAnother,  ///< another process holds it
        failed          ///< the lock could not be looked at; getError() says why
    };

    /** Looks at the data folder's lock now. A progress file found with nobody holding the
        folder is what a killed scan left: it is deleted, under the lock.
    */
    Look lookAtLock (const juce::File& dataFolder);

    /** Another process was found holding the lock outside a look (a refused scan). */
    void noteHeldByAnother() noexcept { waiting = true; }

    /** The window's own scan took the lock: nobody else holds it. */
    void noteAcquiredByThisWindow() noexcept { waiting = false; }

    /** True while another process is known to hold the folder. */
    bool isWaiting() const noexcept { return waiting; }

    /** Called on each of the window's ticks: true when the lock is to be looked at now, which
        is every fourth tick while another process holds it or a progress file is there.
    */
    bool isLookDue (const juce::File& dataFolder);

    const juce::String& getError() const noexcept { return error; }

private:
    bool waiting = false;
    int ticksSinceLook = 0;
    juce::String error;
};
