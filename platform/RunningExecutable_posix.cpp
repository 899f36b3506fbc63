#include "platform/RunningExecutable.h"

#include <climits>
#include <unistd.h>

namespace
{
    juce::File resolveRunningExecutable()
    {
        // The kernel's link to the running program's file, wherever it was started from.
        char buffer[PATH_MAX + 1];
        const auto length = ::readlink ("/proc/self/exe", buffer, PATH_MAX);

        if (length > 0 && buffer[0] == '/')
            return juce::File (juce::String::fromUTF8 (buffer, (int) length));

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }
}

juce::File getRunningExecutable()
{
    static const juce::File executable = resolveRunningExecutable();
    return executable;
}
