#include "scanning/PluginLibrary.h"

#include "platform/SystemErrorText_windows.h"
#include "platform/WindowsApi_windows.h"
#include "scanning/PluginBinary.h"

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
