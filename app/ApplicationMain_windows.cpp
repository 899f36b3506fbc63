/*
 * Drops its parameter, so changes made to the arguments beforehand do not reach JUCE from here.
 */
#include "app/ApplicationMain.h"

#include <juce_events/juce_events.h>

int runApplicationMain (const MainArguments&)
{
    return juce::JUCEApplicationBase::main();
}
