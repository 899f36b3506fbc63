#include "state/ApplicationDataFolder.h"

#include "platform/WindowsApi_windows.h"

#include <shlobj.h>

juce::File getApplicationDataFolder()
{
    // The roaming folder, which follows the user from machine to machine, as the cache and
    // the exclude list should. Asked for without creating it: nothing is created up front.
    wchar_t path[MAX_PATH + 1] = {};

    if (! ::SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE) || path[0] == 0)
        return {};

    return juce::File (juce::String (path));
}
