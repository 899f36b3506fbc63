#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace qvtest
{
    /** An Xvfb server of our own, on a free display number, for tests that open windows.
        Sets DISPLAY for this process (and so for the programs it starts) while it lives.
    */
    class XvfbServer final
    {
    public:
        /** Starts a server on a free display number of its own, or with a number given, on
            that one only (when it is taken, none starts), with one screen of the size given
            ("1280x900"). DISPLAY names it while it lives.
        */
        explicit XvfbServer (int onlyDisplayNumber = -1, const juce::String& screenSize = "1280x900");
        ~XvfbServer();

        bool isRunning() const noexcept { return running; }
        const juce::String& getDisplayName() const noexcept { return displayName; }

    private:
        juce::String displayName, previousDisplay;
        bool hadDisplay = false, running = false;
        int pid = -1;

        JUCE_DECLARE_NON_COPYABLE (XvfbServer)
    };

    /** A plain Xlib connection for looking at the windows of other processes. */
    class X11Client final
    {
    public:
        X11Client();
        ~X11Client();

        bool isConnected() const noexcept { return display != nullptr; }

        /** The top-level window whose title is exactly the given text, or 0. */
        unsigned long findWindow (const juce::String& title);

        /** Waits until such a window is mapped, or the time is up. */
        unsigned long waitForWindow (const juce::String& title, int timeoutMs);

        juce::Rectangle<int> getBounds (unsigned long window);

        /** The least size the window asks a window manager to keep it at (its WM_NORMAL_HINTS),
            or 0 × 0 when it asks for none.
        */
        juce::Point<int> getMinimumSize (unsigned long window);
        bool hasIcon (unsigned long window);

        /** Asks the window to close, as a window manager's close button does. */
        void requestClose (unsigned long window);

        /** Clicks the left mouse button at a point of the window (through XTest via xdotool). */
        bool click (unsigned long window, juce::Point<int> position);

        /** Grabs the window's pixels. */
        juce::Image capture (unsigned long window);

        /** The text the clipboard (the CLIPBOARD selection) holds, as UTF-8, asked of the
            program that owns it; empty when none answers within the time.
        */
        juce::String readClipboard (int timeoutMs);

        /** Gives the keyboard focus to the window, or with 0 to none of the programs' windows
            (the root window), as a user who turns to another program does.
        */
        void focus (unsigned long window);

    private:
        struct Impl;
        void* display = nullptr;
    };

    /** Writes an image as PNG into the tests' artefact folder; returns the file. */
    juce::File saveArtefact (const juce::Image& image, const juce::String& fileName);
}
