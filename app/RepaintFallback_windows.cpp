#include "app/RepaintFallback.h"

struct RepaintFallback::Flusher final : private juce::Timer
{
    explicit Flusher (juce::Component& w) : window (w) { startTimerHz (30); }
    ~Flusher() override { stopTimer(); }

    void timerCallback() override
    {
        // With a vertical blank this finds nothing left to do; without one it is the only
        // way the window's changes get painted.
        if (auto* peer = window.getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    juce::Component& window;
};

RepaintFallback::RepaintFallback (juce::Component& window)
    : flusher (std::make_unique<Flusher> (window))
{
}

RepaintFallback::~RepaintFallback() = default;
