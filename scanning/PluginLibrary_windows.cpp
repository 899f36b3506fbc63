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

PluginLibrary::OpenResult PluginLibrary::openUntilExit (const juce::File& library)
{
    // The loader would refuse a DLL for another machine whatever is installed beside it (a
    // 32-bit plug-in), which makes it a file without a plug-in, not a broken setup.
    const auto verdict = inspectPluginBinary (library, {}).kind;

    if (verdict == PluginBinaryVerdict::Kind::incompatible)
        return { OpenResult::Outcome::notALibrary, {} };

    // With no flags, as JUCE's LoadLibrary does: the DLLs it needs are looked for where
    // JUCE's own load would look for them.
    const auto module = ::LoadLibraryExW (library.getFullPathName().toWideCharPointer(), nullptr, 0);

    if (module != nullptr)
    {
        // Pinned, the module stays through every FreeLibrary, JUCE's and the plug-in's own.
        // This reference is never given back either, so a refused pin still leaves it loaded
        // through JUCE's.
        HMODULE pinned = nullptr;
        ::GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR> (module), &pinned);
        return { OpenResult::Outcome::opened, {} };
    }

    const auto error = ::GetLastError();

    // A file whose header could not be read (a text file named .dll, an empty one) is one the
    // format finds nothing in, as before it was given to the loader.
    if (verdict != PluginBinaryVerdict::Kind::loadable)
        return { OpenResult::Outcome::notALibrary, {} };

    return { OpenResult::Outcome::refused, describeSystemError (error) };
}
