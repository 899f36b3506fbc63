/*
 * Matches a key against two fixed presses and acts on the focused button or the given views.
 */
#include "ui/WindowKeys.h"

bool pressWindowKey (const juce::KeyPress& key, juce::TabbedComponent& views, int pluginsTab, juce::TextEditor& filter)
{
    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());

        if (button == nullptr || ! button->isEnabled())
            return false;

        button->triggerClick();
        return true;
    }

    if (key == juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0))
    {
        // The tab is switched first because JUCE gives keyboard focus only to a component that is
        // showing.
        views.setCurrentTabIndex (pluginsTab);
        filter.grabKeyboardFocus();
        filter.selectAll();
        return true;
    }

    return false;
}
