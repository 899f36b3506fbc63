#pragma once

#include <juce_core/juce_core.h>

namespace qvtest
{
    /** Sets an environment variable of this process, which the programs it starts inherit. */
    void setEnvironmentVariable (const char* name, const juce::String& value);

    /** Removes an environment variable of this process. */
    void unsetEnvironmentVariable (const char* name);
}
