#pragma once

#include <juce_core/juce_core.h>

/** The machine-wide lock that keeps two scans off one data folder.

    It is the lock through which JUCE keeps the window application single-instance (named
    "juceAppLock_" + the application name), so a window that is open holds it for its whole
    life, and a command-line scan that holds it keeps the window from opening.
*/
class ScanLock final
{
public:
    ScanLock();

    /** Takes the lock if nobody holds it, without waiting. Returns true when this object
        holds it now; it is held until the object is destroyed.
    */
    bool tryToAcquire();

    /** "juceAppLock_QV Host Plugin Scanner". */
    static juce::String getLockName();

private:
    juce::InterProcessLock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (ScanLock)
};
