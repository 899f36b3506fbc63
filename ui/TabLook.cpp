#include "ui/TabLook.h"

void TabLook::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto orientation = button.getTabbedButtonBar().getOrientation();

    if (button.getTabbedButtonBar().isVertical())
    {
        LookAndFeel_V4::drawTabButton (button, g, isMouseOver, isMouseDown);
        return;
    }

    const bool atTop = orientation == juce::TabbedButtonBar::TabsAtTop;
    const bool front = button.isFrontTab();
    auto area = button.getActiveArea();

    // A tab in the back lightens a little under the mouse, to show that it can be chosen.
    const auto fill = front ? juce::Colour (frontColour)
                            : juce::Colour (backColour).brighter (isMouseOver || isMouseDown ? 0.25f : 0.0f);
    g.setColour (fill);
    g.fillRect (area);

    // The outline on the three sides away from the views; the fourth joins the view below.
    g.setColour (juce::Colour (outlineColour));
    auto edges = area;
    g.fillRect (atTop ? edges.removeFromTop (1) : edges.removeFromBottom (1));
    g.fillRect (edges.removeFromLeft (1));
    g.fillRect (edges.removeFromRight (1));

    if (front)
    {
        g.setColour (juce::Colour (accentColour));
        g.fillRect (atTop ? area.removeFromTop (accentHeight) : area.removeFromBottom (accentHeight));
    }

    const auto textArea = button.getTextArea();
    const auto alpha = button.isEnabled() ? 1.0f : 0.4f;
    g.setColour (juce::Colour (front ? frontTextColour : backTextColour).withMultipliedAlpha (alpha));
    g.setFont (juce::Font ((float) textArea.getHeight() * 0.5f, front ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (button.getButtonText().trim(), textArea, juce::Justification::centred, 1);
}
