#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tells the window manager again the least size of a resizable window on the desktop, as its
    constrainer holds it, after JUCE moved or resized the window.

    JUCE 7 on X11 writes the window's WM_NORMAL_HINTS afresh with only its place and size each
    time it sets the window's bounds (on a move or resize it asks for, and once more as the
    window first paints), so that the least size it wrote a moment before is gone and a window
    manager lets the user drag the window smaller. (A window with a native title bar has no
    resizer of JUCE's own: the window manager is what resizes it.) Windows asks the window itself
    (WM_GETMINMAXINFO), which JUCE answers from the constrainer: there this does nothing.
*/
void renewMinimumSizeHint (juce::ResizableWindow& window);
