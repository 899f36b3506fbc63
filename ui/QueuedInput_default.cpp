#include "ui/QueuedInput.h"

void wakeQueuedInput (juce::Component&)
{
    // Windows delivers queued input through its message queue, which the loop reads anyway.
}
