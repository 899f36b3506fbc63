#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's own keys, for a key that the control with the focus did not use: Space presses
    the focused button, as Return does (JUCE's buttons take only Return), and Ctrl+F (Cmd+F on
    a Mac) shows the view at pluginsTab and puts the focus in its filter, with the filter's
    text selected to be typed over. A disabled button ignores Space, as it ignores a click.
    Returns true when the key was one of these.
*/
bool pressWindowKey (const juce::KeyPress& key, juce::TabbedComponent& views, int pluginsTab, juce::TextEditor& filter);
