/*
 * Handles a draggable divider whose position is a pixel count kept between a minimum and a
 * maximum. Mouse drags go straight to moveTo, while keys and assistive technology go through
 * moveAndFinish, which also reports the end of the move. moveTo limits the request, stores it,
 * tells accessibility clients and then calls onMove. The owner's setRange and setPosition change
 * the same position without calling onMove, so the owner can use them during layout without
 * hearing its own change back.
 */
#include "ui/SplitBar.h"

namespace
{
    const juce::Colour gripColour{ 0xff555555 }, activeGripColour{ 0xff8888cc };

    /** The bar as a slider: its value is the position, in pixels. */
    class SplitBarValue final : public juce::AccessibilityRangedNumericValueInterface
    {
    public:
        SplitBarValue (SplitBar& barToReport, std::function<void (int)> moveBar)
            : bar (barToReport), move (std::move (moveBar))
        {
        }

        bool isReadOnly() const override { return false; }
        double getCurrentValue() const override { return bar.getPosition(); }
        // Goes through the user's path, not setPosition, so the owner gets onMove and onMoveEnded.
        // A value of 120.6 asks for 121.
        void setValue (double newValue) override { move (juce::roundToInt (newValue)); }

        AccessibleValueRange getRange() const override
        {
            // JUCE takes an empty range for a mistake; a bar that cannot move has nowhere to go.
            if (bar.getMaximum() <= bar.getMinimum())
                return {};

            return { { (double)bar.getMinimum(), (double)bar.getMaximum() }, 1.0 };
        }

    private:
        SplitBar& bar;
        std::function<void (int)> move;
    };
} // namespace

SplitBar::SplitBar()
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);

    // A drag should leave the keys where the user was working.
    setMouseClickGrabsKeyboardFocus (false);
}

SplitBar::~SplitBar() = default;

void SplitBar::setRange (int newMinimum, int newMaximum)
{
    minimum = newMinimum;
    // jlimit needs its lower bound not above its upper one, so a reversed range shrinks to its
    // minimum: 200 and 150 give 200 to 200, where the bar cannot move.
    maximum = juce::jmax (newMinimum, newMaximum);
    position = juce::jlimit (minimum, maximum, position);
}

void SplitBar::setPosition (int newPosition)
{
    const auto limited = juce::jlimit (minimum, maximum, newPosition);

    if (limited != position)
    {
        position = limited;
        notifyValueChanged();
    }
}

void SplitBar::notifyValueChanged()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void SplitBar::moveTo (int newPosition)
{
    const auto limited = juce::jlimit (minimum, maximum, newPosition);

    if (limited == position)
        return;

    // Stored before onMove runs, so an owner that reads getPosition or sets the same position
    // again in the callback finds it already in place.
    position = limited;
    notifyValueChanged();

    if (onMove)
        onMove (position);
}

//==============================================================================
void SplitBar::paint (juce::Graphics& g)
{
    // The dragging flag keeps the grip lit when the mouse leaves the bar, as it does once the bar
    // has reached an end of its range.
    const bool active = dragging || isMouseOver() || hasKeyboardFocus (false);
    const auto grip = getLocalBounds().toFloat().withSizeKeepingCentre (48.0f, 4.0f);

    g.setColour (active ? activeGripColour : gripColour);
    g.fillRoundedRectangle (grip, 2.0f);

    if (hasKeyboardFocus (false))
    {
        g.setColour (activeGripColour);
        g.drawRect (getLocalBounds(), 1);
    }
}

void SplitBar::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void SplitBar::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void SplitBar::mouseDown (const juce::MouseEvent&)
{
    positionAtMouseDown = position;
    dragging = true;
    repaint();
}

void SplitBar::mouseDrag (const juce::MouseEvent& e)
{
    // The distance is measured on the screen, so the bar moving under the mouse does not feed
    // back into it.
    moveTo (positionAtMouseDown + e.getDistanceFromDragStartY());
}

void SplitBar::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();

    // A click, or a drag that returns to where it began, ends without onMoveEnded, even if onMove
    // was called on the way.
    if (position != positionAtMouseDown && onMoveEnded)
        onMoveEnded();
}

bool SplitBar::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::upKey))
        moveAndFinish (position - keyStep);
    else if (key.isKeyCode (juce::KeyPress::downKey))
        moveAndFinish (position + keyStep);
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        moveAndFinish (minimum);
    else if (key.isKeyCode (juce::KeyPress::endKey))
        moveAndFinish (maximum);
    else
        return false;

    // The key counts as used even when the bar is already at its end. With a maximum of 300, Down
    // at 290 asks for 314 and stops at 300; another Down calls nothing back.
    return true;
}

void SplitBar::moveAndFinish (int newPosition)
{
    const auto before = position;
    moveTo (newPosition);

    if (position != before && onMoveEnded)
        onMoveEnded();
}

std::unique_ptr<juce::AccessibilityHandler> SplitBar::createAccessibilityHandler()
{
    // The handler belongs to the bar and goes with it.
    const auto move = [this] (int newPosition) { moveAndFinish (newPosition); };

    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces (std::make_unique<SplitBarValue> (*this, move)));
}
