/*
 * Passes the argument count and array on unchanged; JUCE's exit code comes back as the result.
 */
#include "app/ApplicationMain.h"

#include <juce_events/juce_events.h>

int runApplicationMain (const MainArguments& arguments)
{
    return juce::JUCEApplicationBase::main (arguments.argc, arguments.argv);
}
