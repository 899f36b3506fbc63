#include "ui/FormatChoice.h"

#include "ui/ControlDescription.h"

#include <cmath>

namespace
{
    // What JUCE's look draws for a toggle of the row's height: the tick box, then the text after
    // a gap of 10 pixels (LookAndFeel_V4::drawToggleButton); and 10 more after the text, so that
    // the focus ring, drawn inside the toggle's edges, does not touch it.
    float toggleFontHeight (int rowHeight)
    {
        return juce::jmin (15.0f, (float) rowHeight * 0.75f);
    }
} // namespace

FormatChoice::FormatChoice (const juce::StringArray& offeredNames) : offered (offeredNames)
{
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    describeControl (label, "Formats", "The plug-in formats a scan searches for, ticked beside it");
    addAndMakeVisible (label);

    for (const auto& name : offered)
    {
        auto& toggle = *toggles.emplace_back (std::make_unique<juce::ToggleButton> (name));
        toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        describeControl (toggle, name, "Scans for " + name + " plug-ins when ticked",
                         "Press Space to tick or untick it; one format at least stays ticked");

        toggle.onClick = [this, &toggle]
        {
            if (getChosenNames().isEmpty())
            {
                toggle.setToggleState (true, juce::dontSendNotification);

                if (onLastKept)
                    onLastKept();

                return;
            }

            if (! onChange)
                return;

            const auto nowTicked = toggle.getToggleState();
            toggle.setToggleState (! nowTicked, juce::dontSendNotification);
            const auto before = getChosenNames();
            toggle.setToggleState (nowTicked, juce::dontSendNotification);
            onChange (before);
        };

        addAndMakeVisible (toggle);
    }
}

juce::StringArray FormatChoice::getChosenNames() const
{
    juce::StringArray names;

    for (const auto& toggle : toggles)
        if (toggle->getToggleState())
            names.add (toggle->getButtonText());

    return names;
}

void FormatChoice::setChosenNames (const juce::StringArray& names)
{
    for (const auto& toggle : toggles)
        toggle->setToggleState (names.contains (toggle->getButtonText()), juce::dontSendNotification);
}

juce::ToggleButton* FormatChoice::getToggle (const juce::String& name) const
{
    for (const auto& toggle : toggles)
        if (toggle->getButtonText() == name)
            return toggle.get();

    return nullptr;
}

int FormatChoice::getToggleWidth (const juce::ToggleButton& toggle) const
{
    const auto fontHeight = toggleFontHeight (getHeight() > 0 ? getHeight() : 25);
    const juce::Font font (fontHeight);
    return (int) std::ceil (font.getStringWidthFloat (toggle.getButtonText())) + juce::roundToInt (fontHeight * 1.1f) + 20;
}

int FormatChoice::getPreferredWidth() const
{
    const auto border = label.getBorderSize();
    auto width = (int) std::ceil (label.getFont().getStringWidthFloat (label.getText())) + border.getLeftAndRight();

    for (const auto& toggle : toggles)
        width += getToggleWidth (*toggle);

    return width;
}

void FormatChoice::resized()
{
    // Laid out from the right, so that when the row is short of room the label gives it up
    // first and every toggle stays whole.
    auto area = getLocalBounds();

    for (auto it = toggles.rbegin(); it != toggles.rend(); ++it)
        (*it)->setBounds (area.removeFromRight (getToggleWidth (**it)));

    label.setBounds (area);
}
