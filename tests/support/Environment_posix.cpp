/*
 * Sets and removes variables in this process's environment, replacing a value already set.
 */
#include "Environment.h"

#include <cstdlib>

namespace qvtest
{
    void setEnvironmentVariable (const char* name, const juce::String& value)
    {
        ::setenv (name, value.toRawUTF8(), 1);
    }

    void unsetEnvironmentVariable (const char* name)
    {
        ::unsetenv (name);
    }
}
