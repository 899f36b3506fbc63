#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives a control what assistive technology reads out: its title, what it is, and (when it
    helps) how to use it.
*/
inline void describeControl (juce::Component& control, const juce::String& title, const juce::String& description,
                             const juce::String& help = {})
{
    control.setTitle (title);
    control.setDescription (description);
    control.setHelpText (help);
}
