#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes the window read the input that queued up while its message thread was held (by a
    plug-in loaded in this process).

    JUCE on X11 reads its connection when the connection's socket has data. Painting after the
    hold may pull the clicks and the close request that waited in the socket into Xlib's own
    queue, where nothing looks for them until the next event arrives: a Stop clicked during the
    load would only be seen once the mouse moves again. An event of our own, sent to the
    window, wakes the reading. Elsewhere this does nothing.
*/
void wakeQueuedInput (juce::Component& window);
