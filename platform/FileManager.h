#pragma once

#include <juce_core/juce_core.h>

/** Opens the folder in the desktop's file manager and returns without waiting for it: through
    xdg-open on Linux, through the shell's own handler of folders (Explorer) on Windows. The
    folder goes to the program as an argument of its own, never through a shell, so no
    character of its name ("$(...)", a quote, a semicolon) can run as a command.

    Returns false when no file manager could be started at all (no xdg-open on PATH, say).
*/
bool openFolderInFileManager (const juce::File& folder);
