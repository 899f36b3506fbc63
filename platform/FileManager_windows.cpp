#include "platform/FileManager.h"

#include "platform/WindowsApi_windows.h"

#include <shellapi.h>

bool openFolderInFileManager (const juce::File& folder)
{
    // The folder is the document to open, not a command line: Windows parses nothing of its
    // name, and opens a folder with its handler of folders whatever the name ends in.
    const auto result = ::ShellExecuteW (nullptr, L"open", folder.getFullPathName().toWideCharPointer(), nullptr,
                                         nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR> (result) > 32;
}
