/*
 * Asks Windows for the full path of the running program on the first call and gives that stored
 * answer on later ones.
 */
#include "platform/RunningExecutable.h"

#include "platform/WindowsApi_windows.h"

#include <vector>

namespace
{
    juce::File resolveRunningExecutable()
    {
        // Long paths can exceed MAX_PATH; the buffer grows until the whole name fits.
        std::vector<wchar_t> buffer (MAX_PATH);

        for (;;)
        {
            const auto length = ::GetModuleFileNameW (nullptr, buffer.data(), (DWORD) buffer.size());

            if (length == 0)
                break;

            // A path that does not fit is cut and the buffer's size is returned, so only a smaller
            // length means a whole path: 260 out of 260 leads to a retry with 520.
            if (length < buffer.size())
                return juce::File (juce::String (buffer.data(), (size_t) length));

            buffer.resize (buffer.size() * 2);
        }

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }
}

juce::File getRunningExecutable()
{
    static const juce::File executable = resolveRunningExecutable();
    return executable;
}
