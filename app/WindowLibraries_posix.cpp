#include "app/WindowLibraries.h"

#include <dlfcn.h>

namespace
{
    // The names JUCE passes to dlopen. Without libX11 JUCE finds no display at all; without one
    // of the others it opens the window all the same, and calls into the missing library
    // through a null pointer when it needs it (the work area under a window manager, a custom
    // mouse cursor).
    constexpr WindowLibrary windowLibraries[] = {
        { "libX11.so.6",      "libx11-6" },
        { "libXext.so.6",     "libxext6" },
        { "libXrandr.so.2",   "libxrandr2" },
        { "libXinerama.so.1", "libxinerama1" },
        { "libXcursor.so.1",  "libxcursor1" },
    };
}

std::vector<WindowLibrary> findUnloadableWindowLibraries()
{
    std::vector<WindowLibrary> unloadable;

    for (const auto& library : windowLibraries)
    {
        if (auto* handle = ::dlopen (library.fileName, RTLD_LAZY | RTLD_LOCAL))
            ::dlclose (handle);
        else
            unloadable.push_back (library);
    }

    return unloadable;
}
