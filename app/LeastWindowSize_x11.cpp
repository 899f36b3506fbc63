// JUCE's own X connection and the libX11 it opened at run time: the hints must reach the
// server after the ones JUCE just wrote, so they go out in the same stream of requests.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/LeastWindowSize.h"

namespace
{
    constexpr int largest = 1 << 15;
}

void setLeastWindowSize (juce::ResizableWindow& window, int contentWidth, int contentHeight)
{
    // The limits are the content's here, as the hints below are.
    window.setResizeLimits (contentWidth, contentHeight, largest, largest);
    renewLeastWindowSize (window);
}

void renewLeastWindowSize (juce::ResizableWindow& window)
{
    auto* peer = window.getPeer();
    auto* constrainer = window.getConstrainer();

    if (peer == nullptr || constrainer == nullptr || ! window.isResizable())
        return;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x = juce::X11Symbols::getInstance();

    if (display == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x->xAllocSizeHints();

    if (hints == nullptr)
        return;

    // What JUCE writes (the place and size it asked for, for the window manager's first
    // placement), and the limits, in the server's pixels.
    const auto scale = peer->getPlatformScaleFactor();
    const auto bounds = (peer->getBounds().toDouble() * scale).toNearestInt();
    hints->flags = USSize | USPosition | PMinSize | PMaxSize;
    hints->x = bounds.getX();
    hints->y = bounds.getY();
    hints->width = bounds.getWidth();
    hints->height = bounds.getHeight();
    hints->min_width = juce::roundToInt (constrainer->getMinimumWidth() * scale);
    hints->min_height = juce::roundToInt (constrainer->getMinimumHeight() * scale);
    hints->max_width = juce::roundToInt (constrainer->getMaximumWidth() * scale);
    hints->max_height = juce::roundToInt (constrainer->getMaximumHeight() * scale);

    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    x->xSetWMNormalHints (display, handle, hints);
    x->xFree (hints);
    x->xFlush (display);
}
