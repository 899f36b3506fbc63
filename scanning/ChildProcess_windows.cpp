#include "scanning/ChildProcess.h"

// Not done yet on Windows: no child process is started, so every plug-in file is reported
// as one whose scanner could not be started.
ChildProcessResult runChildProcess (const juce::StringArray&, const ChildProcessLimits&)
{
    return {};
}
