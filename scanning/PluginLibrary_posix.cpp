#include "scanning/PluginLibrary.h"

#include "scanning/PluginBinary.h"
#include "state/Utf8.h"

#include <cstring>
#include <dlfcn.h>

namespace
{
    /** The message names files, whose names need not be UTF-8. */
    juce::String fromLoader (const char* text)
    {
        if (text == nullptr)
            return "unknown error";

        if (isValidUtf8 (text, std::strlen (text)))
            return juce::String::fromUTF8 (text);

        juce::String readable;

        for (auto* c = text; *c != 0; ++c)
            readable += static_cast<unsigned char> (*c) < 0x80 ? (juce::juce_wchar) *c : (juce::juce_wchar) '?';

        return readable;
    }
}

PluginLibrary::OpenResult PluginLibrary::openUntilExit (const juce::File& library)
{
    // The loader would refuse a shared library for another machine whatever is installed
    // beside it (a 32-bit plug-in), which makes it a file without a plug-in, not a broken
    // setup.
    const auto verdict = inspectPluginBinary (library, {}).kind;

    if (verdict == PluginBinaryVerdict::Kind::incompatible)
        return { OpenResult::Outcome::notALibrary, {} };

    ::dlerror();

    // As JUCE's DynamicLibrary opens it: with RTLD_NOW a symbol that nothing provides fails
    // the load here, where the loader can still say which. RTLD_NODELETE keeps the code
    // mapped through every dlclose, JUCE's included; the handle is never closed either.
    const auto handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_LOCAL | RTLD_NOW | RTLD_NODELETE);

    if (handle != nullptr)
        return { OpenResult::Outcome::opened, {} };

    // A file whose header could not be read (a text file named .so, an empty one) is one the
    // format finds nothing in, as before it was given to the loader.
    if (verdict != PluginBinaryVerdict::Kind::loadable)
        return { OpenResult::Outcome::notALibrary, {} };

    return { OpenResult::Outcome::refused, fromLoader (::dlerror()) };
}
