#include "scanning/PluginLibrary.h"

#include "platform/WindowsApi_windows.h"
#include "scanning/PluginBinary.h"

namespace
{
    juce::String describeSystemError (DWORD code)
    {
        wchar_t* text = nullptr;
        const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                  | FORMAT_MESSAGE_IGNORE_INSERTS,
                                              nullptr, code, 0, reinterpret_cast<LPWSTR> (&text), 0, nullptr);
        juce::String message;

        if (text != nullptr)
        {
            message = juce::String (text, (size_t) length).trim();
            ::LocalFree (text);
        }

        // The system's words do not name the missing DLL; the code at least is exact.
        const auto number = "error " + juce::String ((juce::int64) code);
        return message.isEmpty() ? number : message + " (" + number + ")";
    }
}

PluginLibrary::~PluginLibrary()
{
    if (handle != nullptr)
        ::FreeLibrary (static_cast<HMODULE> (handle));
}

PluginLibrary::OpenResult PluginLibrary::open (const juce::File& library)
{
    jassert (handle == nullptr);

    // The loader would refuse anything but a DLL for this machine whatever is installed
    // beside it (a 32-bit plug-in, a text file named .dll), which makes it a file without a
    // plug-in, not a broken setup.
    if (inspectPluginBinary (library, {}).kind != PluginBinaryVerdict::Kind::loadable)
        return { OpenResult::Outcome::notALibrary, {} };

    // With no flags, as JUCE's LoadLibrary does: the DLLs it needs are looked for where
    // JUCE's own load would look for them.
    handle = ::LoadLibraryExW (library.getFullPathName().toWideCharPointer(), nullptr, 0);

    if (handle != nullptr)
        return { OpenResult::Outcome::opened, {} };

    return { OpenResult::Outcome::refused, describeSystemError (::GetLastError()) };
}
