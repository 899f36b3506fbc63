#include "ui/FocusRing.h"

FocusRing::FocusRing (juce::Component& ownerToDrawIn) : owner (ownerToDrawIn)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

juce::Rectangle<int> FocusRing::findRingArea() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || focused == &owner || ! owner.isParentOf (focused) || ! focused->isShowing())
        return {};

    // A control scrolled partly out of a viewport is ringed where it shows.
    auto area = owner.getLocalArea (focused, focused->getLocalBounds());

    for (auto* parent = focused->getParentComponent(); parent != &owner; parent = parent->getParentComponent())
        area = area.getIntersection (owner.getLocalArea (parent, parent->getLocalBounds()));

    return area;
}

void FocusRing::paint (juce::Graphics& g) const
{
    const auto area = findRingArea();

    if (area.isEmpty())
        return;

    g.setColour (juce::Colour (colour));
    g.drawRect (area, thickness);
}

void FocusRing::globalFocusChanged (juce::Component*)
{
    // JUCE tells of a change after the event that made it, so the layout is the one to paint.
    owner.repaint (lastRingArea);
    lastRingArea = findRingArea();
    owner.repaint (lastRingArea);
}
