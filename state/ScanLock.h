#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Keeps two scans off one data folder: a lock file in the data folder, held by the window
    while it scans or changes the state files and by the command line while it scans or
    forgets. The window keeps to one per user with a second lock file of the same kind.

    The lock belongs to one user's data folder, so scans of other users (or of other data
    folders) never wait for each other. It is released by release(), when the object goes, or
    when the process ends in any way, so a crashed scanner never leaves it behind.
*/
class ScanLock final
{
public:
    enum class Result
    {
        acquired,        ///< this object holds the lock now
        heldByAnother,   ///< another window or scan of this data folder holds it
        failed           ///< the lock could not be taken at all; getError() says why
    };

    /** Locks the given data folder (the user's data folder by default) through the lock file
        of the given name in it; takes nothing yet.
    */
    explicit ScanLock (juce::File dataFolder = getDefaultDataFolder(), juce::String fileName = lockFileName);
    ~ScanLock();

    /** Takes the lock if nobody holds it, without waiting, creating the data folder and the
        lock file when they are missing. Answers acquired again while this object holds it.
    */
    Result tryToAcquire();

    /** True while this object holds the lock. */
    bool isHeld() const noexcept;

    /** Lets the lock go, if this object holds it; tryToAcquire() may take it again. */
    void release() noexcept;

    /** What went wrong in the last tryToAcquire() that failed, as one line for the user. */
    const juce::String& getError() const noexcept { return error; }

    /** "PluginScanner.lock": the data folder's lock, for scans and changes of the state files. */
    static constexpr const char* lockFileName = "PluginScanner.lock";

    /** "PluginScanner-Window.lock": held by the open window, one per user. */
    static constexpr const char* windowLockFileName = "PluginScanner-Window.lock";

    /** The message shown when another window or scan holds the lock. */
    static juce::String getHeldByAnotherMessage();

private:
    static juce::File getDefaultDataFolder();

    /** The platform's part: opens the lock file and locks it without waiting, keeping the
        open file in `handle` on success. On failure names the step that failed ("cannot
        open", "cannot lock") in whatFailed; describeLastSystemError() then says why.
    */
    Result openAndLock (const juce::File& lockFile, juce::String& whatFailed);

    /** The system's text for the error of the last call that failed. */
    static juce::String describeLastSystemError();

    struct Handle;

    const juce::File dataFolder;
    const juce::String fileName;
    std::unique_ptr<Handle> handle;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (ScanLock)
};
