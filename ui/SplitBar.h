#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A horizontal bar that shares its parent's height between what lies above it and what
    lies below. It holds a position, the height of the part above in pixels, within the range
    its owner allows; the owner lays the parts out from it. The mouse drags it; while it has
    the keyboard focus Up and Down move it by a step, Home and End to the ends of its range;
    assistive technology sees it as a slider of that position.
*/
class SplitBar final : public juce::Component
{
public:
    SplitBar();
    ~SplitBar() override;

    /** The positions the bar may take; the current one is brought into it. Does not call onMove. */
    void setRange (int minimum, int maximum);

    /** Puts the bar at a position within its range. Does not call onMove. */
    void setPosition (int newPosition);

    int getPosition() const noexcept { return position; }
    int getMinimum() const noexcept { return minimum; }
    int getMaximum() const noexcept { return maximum; }

    /** Called with every new position the user gives the bar, before it is shown there. */
    std::function<void (int newPosition)> onMove;

    /** Called when the user has finished moving the bar: the mouse let go after a drag, or a
        key or assistive technology moved it.
    */
    std::function<void()> onMoveEnded;

    /** How far Up and Down move the bar. */
    static constexpr int keyStep = 24;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void moveTo (int newPosition);
    void moveAndFinish (int newPosition);
    void notifyValueChanged();

    int minimum = 0, maximum = 0, position = 0;
    int positionAtMouseDown = 0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplitBar)
};
