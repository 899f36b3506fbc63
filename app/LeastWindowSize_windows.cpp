#include "app/LeastWindowSize.h"

namespace
{
    constexpr int largest = 1 << 15;
}

void setLeastWindowSize (juce::ResizableWindow& window, int contentWidth, int contentHeight)
{
    // The frame's size is known as soon as the window is on the desktop.
    const auto frame = window.getPeer() != nullptr ? window.getPeer()->getFrameSize() : juce::BorderSize<int>();
    window.setResizeLimits (contentWidth + frame.getLeftAndRight(), contentHeight + frame.getTopAndBottom(), largest,
                            largest);
}

void renewLeastWindowSize (juce::ResizableWindow&) {}
