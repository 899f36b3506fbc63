#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of a bar of tabs along the top or bottom edge of their views: the tab shown is
    lighter, carries a bar of the accent colour along its outer edge and names its view in
    bold white, the others are darker with their names in grey, so that the tab shown is
    told from the others at a glance. Tabs along a side are drawn as JUCE draws them.
*/
class TabLook final : public juce::LookAndFeel_V4
{
public:
    void drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;

    static constexpr juce::uint32 frontColour = 0xff3c3c3c, backColour = 0xff262626, outlineColour = 0xff555555,
                                  accentColour = 0xff42a2c8, frontTextColour = 0xffffffff, backTextColour = 0xff9a9a9a;

    /** The accent bar's height in pixels. */
    static constexpr int accentHeight = 3;
};
