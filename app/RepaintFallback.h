#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Makes a window's pending repaints reach the screen even where the system sends no display
    refresh to pace them by.

    JUCE on Windows paints what changed when the display's vertical blank comes; where there
    is none to wait for (no DXGI output: some remote sessions and virtual displays, Wine on an
    X server) a window would never redraw after it first appeared. There, the window's pending
    repaints are flushed 30 times a second. Elsewhere this does nothing.
*/
class RepaintFallback final
{
public:
    explicit RepaintFallback (juce::Component& window);
    ~RepaintFallback();

private:
    struct Flusher;
    std::unique_ptr<Flusher> flusher;

    JUCE_DECLARE_NON_COPYABLE (RepaintFallback)
};
