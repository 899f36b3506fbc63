#pragma once

#include <vector>

/** A library that JUCE opens by name while it makes windows, and the Debian package that
    installs it.

    JUCE loads these itself instead of linking them, so the package tools cannot see that the
    program needs them.
*/
struct WindowLibrary
{
    const char* fileName;
    const char* debianPackage;
};

/** The window libraries that cannot be loaded here, in the order JUCE opens them; empty when
    every one loads. On Windows, whose window system is part of the system, it is always empty.
*/
std::vector<WindowLibrary> findUnloadableWindowLibraries();
