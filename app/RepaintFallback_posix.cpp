#include "app/RepaintFallback.h"

// JUCE's own repaints need no help here.
struct RepaintFallback::Flusher
{
};

RepaintFallback::RepaintFallback (juce::Component&) {}

RepaintFallback::~RepaintFallback() = default;
