#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Receives one whole log message, without a line end. May be empty: then nothing is logged. */
using LogFunction = std::function<void (const juce::String&)>;

/** Passes the message to the function if one is set. */
inline void logTo (const LogFunction& log, const juce::String& message)
{
    if (log)
        log (message);
}
