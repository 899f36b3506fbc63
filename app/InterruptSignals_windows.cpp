#include "app/InterruptSignals.h"

// Not done yet on Windows: no console control handler is installed, so Ctrl-C and a closed
// console end the process at once, as they do any console program, and no request to stop
// is ever reported.

InterruptSignals::InterruptSignals (const juce::File&, const juce::String&) {}

InterruptSignals::~InterruptSignals() = default;

bool InterruptSignals::wasInterrupted() const noexcept
{
    return false;
}

int InterruptSignals::getExitCode() const noexcept
{
    return 0;
}

int InterruptSignals::getLostOutputExitCode() noexcept
{
    return 1;
}
