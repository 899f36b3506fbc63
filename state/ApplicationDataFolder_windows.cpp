#include "state/ApplicationDataFolder.h"

#include "platform/WindowsApi_windows.h"

#include <shlobj.h>

juce::File getApplicationDataFolder()
{
    // The roaming folder, which follows the user from machine to machine, as the cache and
    // the exclude list should. Asked for without creating it: nothing is created up front.
    wchar_t path[MAX_PATH + 1] = {};

    if (! ::SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
        return {};

    // Anything but a drive or network path would put the data folder wherever the current
    // folder happens to be.
    const juce::String folder (path);
    return juce::File::isAbsolutePath (folder) && folder.length() > 2 ? juce::File (folder) : juce::File();
}

juce::String describeMissingApplicationDataFolder()
{
    return "Windows names no roaming application-data folder (%APPDATA%) for this user";
}
