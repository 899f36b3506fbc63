#pragma once

#include <juce_core/juce_core.h>

/** The file of the program that is running now, as the system knows it (not as argv[0]
    says it: a program started by name through PATH has no folder in argv[0]).

    Resolved on the first call and kept: call it once at start-up, before the working folder
    can change and before a package upgrade can replace the file under the running process.
    The scan engine starts this file as its child for every plug-in.
*/
juce::File getRunningExecutable();
