#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows which control has the keyboard focus: a ring of one colour just inside the edges of
    whichever of the owner's descendants has it, JUCE's own widgets too (the list boxes, the
    tab buttons, the text fields), so that every control shows the focus the same way. The
    owner draws it over its children by calling paint from its paintOverChildren; the ring
    has the owner repaint where it was and where it goes when the focus moves.
*/
class FocusRing final : private juce::FocusChangeListener
{
public:
    explicit FocusRing (juce::Component& owner);
    ~FocusRing() override;

    /** Draws the ring around the focused descendant of the owner, when one is showing, on the
        part of it that the components holding it let show.
    */
    void paint (juce::Graphics& g) const;

    /** The ring's colour, which nothing else in the window uses, and its width in pixels. */
    static constexpr juce::uint32 colour = 0xffffb347;
    static constexpr int thickness = 2;

private:
    void globalFocusChanged (juce::Component* focusedComponent) override;
    juce::Rectangle<int> findRingArea() const;

    juce::Component& owner;
    juce::Rectangle<int> lastRingArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};
