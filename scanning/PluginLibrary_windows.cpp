#include "scanning/PluginLibrary.h"

#include "platform/WindowsApi_windows.h"

namespace
{
    /** True for a PE file marked as a DLL for this program's processor. The loader would
        refuse anything else whatever is installed beside it (a 32-bit plug-in, a text file
        named .dll), which makes it a file without a plug-in, not a broken setup.
    */
    bool isSharedLibraryForThisMachine (const juce::File& file)
    {
        juce::FileInputStream stream (file);
        IMAGE_DOS_HEADER dosHeader {};
        DWORD signature = 0;
        IMAGE_FILE_HEADER header {};

        if (! stream.openedOk()
            || stream.read (&dosHeader, (int) sizeof (dosHeader)) != (int) sizeof (dosHeader)
            || dosHeader.e_magic != IMAGE_DOS_SIGNATURE || dosHeader.e_lfanew <= 0
            || ! stream.setPosition (dosHeader.e_lfanew)
            || stream.read (&signature, (int) sizeof (signature)) != (int) sizeof (signature)
            || signature != IMAGE_NT_SIGNATURE
            || stream.read (&header, (int) sizeof (header)) != (int) sizeof (header))
            return false;

        // This program's own headers, as the loader mapped them.
        const auto* image = reinterpret_cast<const unsigned char*> (::GetModuleHandleW (nullptr));
        const auto* ownDosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*> (image);
        const auto* ownHeaders = reinterpret_cast<const IMAGE_NT_HEADERS*> (image + ownDosHeader->e_lfanew);

        return header.Machine == ownHeaders->FileHeader.Machine && (header.Characteristics & IMAGE_FILE_DLL) != 0;
    }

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

    if (! isSharedLibraryForThisMachine (library))
        return { OpenResult::Outcome::notALibrary, {} };

    // With no flags, as JUCE's LoadLibrary does: the DLLs it needs are looked for where
    // JUCE's own load would look for them.
    handle = ::LoadLibraryExW (library.getFullPathName().toWideCharPointer(), nullptr, 0);

    if (handle != nullptr)
        return { OpenResult::Outcome::opened, {} };

    return { OpenResult::Outcome::refused, describeSystemError (::GetLastError()) };
}
