#pragma once

#include "platform/MainArguments.h"

/** Runs the window application (or the scan child) as JUCE's START_JUCE_APPLICATION does,
    JUCEApplicationBase::createInstance set, with main()'s arguments as startScanForkServer()
    gave them: a child the fork server forked has its own. Windows' entry point has none, and
    JUCE reads the command line there.
*/
int runApplicationMain (const MainArguments& arguments);
