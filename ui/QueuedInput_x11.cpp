#include "ui/QueuedInput.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
    /** libX11, opened at run time as JUCE opens it: the command line, which shares this code,
        must start on a machine without it.
    */
    struct Xlib
    {
        Xlib()
        {
            library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

            if (library == nullptr)
                return;

            openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (library, "XOpenDisplay"));
            flush = reinterpret_cast<decltype (flush)> (::dlsym (library, "XFlush"));
            internAtom = reinterpret_cast<decltype (internAtom)> (::dlsym (library, "XInternAtom"));
            sendEvent = reinterpret_cast<decltype (sendEvent)> (::dlsym (library, "XSendEvent"));
        }

        bool isUsable() const noexcept
        {
            return openDisplay != nullptr && flush != nullptr && internAtom != nullptr && sendEvent != nullptr;
        }

        void* library = nullptr;
        ::Display* (*openDisplay) (const char*) = nullptr;
        int (*flush) (::Display*) = nullptr;
        ::Atom (*internAtom) (::Display*, const char*, Bool) = nullptr;
        Status (*sendEvent) (::Display*, ::Window, Bool, long, XEvent*) = nullptr;
    };
}

void wakeQueuedInput (juce::Component& component)
{
    static const Xlib xlib;
    auto* peer = component.getPeer();

    if (peer == nullptr || ! xlib.isUsable())
        return;

    // A connection of our own, kept for the process's life (this is called on every tick of a
    // short grace): JUCE's is not ours to use, and an event sent through it would only join
    // the queue that is not being read.
    static ::Display* const display = xlib.openDisplay (nullptr);

    if (display == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    event.xclient.message_type = xlib.internAtom (display, "QV_WAKE_INPUT", False);
    event.xclient.format = 32;

    xlib.sendEvent (display, event.xclient.window, False, NoEventMask, &event);
    xlib.flush (display);
}
