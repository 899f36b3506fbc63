#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the content of a resizable window on the desktop, with the system's title bar, no
    smaller than the given size, however the user resizes it. Done once the window is on the
    desktop; renewLeastWindowSize is then called whenever JUCE moved or resized the window
    and when it first painted it.

    JUCE applies a window's size limits to the window with its frame when the user drags the
    frame on Windows, but to its content when it sets the bounds itself: there the limits
    given to JUCE are the content's and the frame's together. On X11 the window manager
    resizes the window, keeping the content as large as WM_NORMAL_HINTS ask; JUCE 7 writes
    those afresh with only the window's place and size each time it sets the bounds (on a move
    or resize it asks for, and once more as the window first paints), dropping the least size
    it wrote a moment before, so the hints are written again after each of those.
*/
void setLeastWindowSize (juce::ResizableWindow& window, int contentWidth, int contentHeight);

/** See setLeastWindowSize: on X11, tells the window manager the least size again. */
void renewLeastWindowSize (juce::ResizableWindow& window);
