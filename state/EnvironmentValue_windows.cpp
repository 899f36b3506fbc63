#include "state/EnvironmentValue.h"

#include <cstdlib>

EnvironmentValue readEnvironmentValue (const char* name)
{
    // The wide environment holds every name the system can; the narrow one only the code page's.
    const juce::String wideName (name);

    if (const wchar_t* value = ::_wgetenv (wideName.toWideCharPointer()))
        return { true, true, juce::String (value) };

    return {};
}

void setAsideHomeThatIsNotUtf8()
{
    // JUCE reads the wide environment, which is UTF-16 throughout: there is nothing to set aside.
}
