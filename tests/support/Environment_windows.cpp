#include "Environment.h"

#include <cstdlib>

namespace qvtest
{
    // _wputenv_s changes the C library's copy and the process's own environment block, which
    // CreateProcessW hands to children; getenv reads the first.
    void setEnvironmentVariable (const char* name, const juce::String& value)
    {
        ::_wputenv_s (juce::String (name).toWideCharPointer(), value.toWideCharPointer());
    }

    void unsetEnvironmentVariable (const char* name)
    {
        ::_wputenv_s (juce::String (name).toWideCharPointer(), L"");
    }
}
