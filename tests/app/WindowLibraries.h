#pragma once

namespace qvtest
{
    /** A library JUCE opens by name to make windows on X11, and the Debian package that holds it. */
    struct WindowLibraryPackage
    {
        const char* fileName;
        const char* package;
    };

    inline constexpr WindowLibraryPackage windowLibraryPackages[] = {
        { "libX11.so.6",      "libx11-6" },
        { "libXext.so.6",     "libxext6" },
        { "libXrandr.so.2",   "libxrandr2" },
        { "libXinerama.so.1", "libxinerama1" },
        { "libXcursor.so.1",  "libxcursor1" },
    };
}
