#pragma once

#include <juce_graphics/juce_graphics.h>

// Looking at and working the windows of other programs on a Windows desktop (under Wine,
// the windows Wine shows on the X server), as a user would: found by title, clicked with
// the mouse, photographed.
namespace qvtest
{
    /** A top-level window of another program; 0 when there is none. */
    using WindowId = juce::pointer_sized_int;

    /** The visible top-level window whose title is exactly the text, or 0. */
    WindowId findWindow (const juce::String& title);

    /** Waits until such a window is visible, or the time is up. */
    WindowId waitForWindow (const juce::String& title, int timeoutMs);

    /** The number of visible top-level windows with exactly this title. */
    int countWindows (const juce::String& title);

    /** The size of the window's content, without any frame. */
    juce::Rectangle<int> getClientBounds (WindowId window);

    /** The window's place and size with its frame, as the screen shows it. */
    juce::Rectangle<int> getWindowBounds (WindowId window);

    /** The part of the primary screen that windows may take (without the taskbar). */
    juce::Rectangle<int> getWorkArea();

    /** Asks the window to take this size with its frame, as a drag of its frame does; the
        window may keep a size of its own instead.
    */
    void resizeWindow (WindowId window, int width, int height);

    /** True when the window shows an icon of its own (in its title bar and task switcher).
        Under Wine another process cannot read a window's icon this way, even one the X
        server shows.
    */
    bool hasIcon (WindowId window);

    /** The number of icons the program file carries: the one Windows shows for the program
        in Explorer and gives its windows' class.
    */
    int countIconsIn (const juce::File& program);

    /** Clicks the left mouse button at a point of the window's content, through the system's
        input queue as a real mouse would.
    */
    void click (WindowId window, juce::Point<int> position);

    /** Grabs the pixels of the window's content from the screen. */
    juce::Image capture (WindowId window);

    /** Asks the window to close, as its close button does. */
    void requestClose (WindowId window);

    /** Writes an image as PNG into the tests' artefact folder; returns the file. */
    juce::File saveArtefact (const juce::Image& image, const juce::String& fileName);
}
