#include "scanning/PluginLibrary.h"

#include "scanning/PluginBinary.h"

#include <cstring>
#include <dlfcn.h>

namespace
{
    /** The message names files, whose names need not be UTF-8. */
    juce::String fromLoader (const char* text)
    {
        if (text == nullptr)
            return "unknown error";

        if (juce::CharPointer_UTF8::isValidString (text, (int) std::strlen (text)))
            return juce::String::fromUTF8 (text);

        juce::String readable;

        for (auto* c = text; *c != 0; ++c)
            readable += static_cast<unsigned char> (*c) < 0x80 ? (juce::juce_wchar) *c : (juce::juce_wchar) '?';

        return readable;
    }
}

PluginLibrary::~PluginLibrary()
{
    if (handle != nullptr)
        ::dlclose (handle);
}

PluginLibrary::OpenResult PluginLibrary::open (const juce::File& library)
{
    jassert (handle == nullptr);

    // The loader would refuse anything but a shared library for this machine whatever is
    // installed beside it (a 32-bit plug-in, a text file named .so), which makes it a file
    // without a plug-in, not a broken setup.
    if (inspectPluginBinary (library, {}).kind != PluginBinaryVerdict::Kind::loadable)
        return { OpenResult::Outcome::notALibrary, {} };

    ::dlerror();

    // As JUCE's DynamicLibrary opens it: with RTLD_NOW a symbol that nothing provides fails
    // the load here, where the loader can still say which.
    handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_LOCAL | RTLD_NOW);

    if (handle != nullptr)
        return { OpenResult::Outcome::opened, {} };

    return { OpenResult::Outcome::refused, fromLoader (::dlerror()) };
}
