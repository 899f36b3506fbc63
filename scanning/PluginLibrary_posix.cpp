#include "scanning/PluginLibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

// The linker's name for the ELF header of the program this code is linked into.
extern "C" const ElfW (Ehdr) __ehdr_start;

namespace
{
    /** True for an ELF shared object of this program's class, byte order and processor. The
        loader would refuse anything else whatever is installed beside it (a 32-bit plug-in,
        a text file named .so), which makes it a file without a plug-in, not a broken setup.
    */
    bool isSharedLibraryForThisMachine (const juce::File& file)
    {
        ElfW (Ehdr) header {};
        juce::FileInputStream stream (file);

        if (! stream.openedOk() || stream.read (&header, (int) sizeof (header)) != (int) sizeof (header))
            return false;

        const auto& own = __ehdr_start;

        return std::memcmp (header.e_ident, ELFMAG, SELFMAG) == 0
               && header.e_ident[EI_CLASS] == own.e_ident[EI_CLASS]
               && header.e_ident[EI_DATA] == own.e_ident[EI_DATA]
               && header.e_machine == own.e_machine
               && header.e_type == ET_DYN;
    }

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

    if (! isSharedLibraryForThisMachine (library))
        return { OpenResult::Outcome::notALibrary, {} };

    ::dlerror();

    // As JUCE's DynamicLibrary opens it: with RTLD_NOW a symbol that nothing provides fails
    // the load here, where the loader can still say which.
    handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_LOCAL | RTLD_NOW);

    if (handle != nullptr)
        return { OpenResult::Outcome::opened, {} };

    return { OpenResult::Outcome::refused, fromLoader (::dlerror()) };
}
