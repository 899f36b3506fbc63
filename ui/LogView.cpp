/*
 * Shows log messages as read-only text, word-wrapped the way a text editor would, with selection
 * by whole lines. Appended text is split into lines, each line is measured and wrapped into rows,
 * and running row totals let painting and mouse handling find the line at a height by binary
 * search. The scroll bar takes space from the text, so its visibility, the wrap width and the row
 * totals depend on each other and are updated together. The line list and the row totals must stay
 * the same length and in the same order. Scrolling goes through one method that limits the
 * position and repaints.
 */
#include "ui/LogView.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::Font defaultEditorFont()
    {
        // Asked of a real editor, so the log keeps matching it whatever JUCE's default is.
        return juce::TextEditor().getFont();
    }

    // The same tolerance TextEditor uses, so a line wraps where it would in the editor.
    bool exceeds (float x, float width) noexcept
    {
        // A text exactly as wide as the row still fits: for 100 against 100, 99.9999 >= 100 is
        // false.
        return x - 0.0001f >= width;
    }
} // namespace

LogView::LogView() : font (defaultEditorFont())
{
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::IBeamCursor);

    // Visibility is decided in updateScrollBar(), so the bar must not hide itself. It starts
    // hidden because addChildComponent(), unlike addAndMakeVisible(), does not show it.
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    scrollBar.setSingleStepSize ((double)getRowHeight());
    addChildComponent (scrollBar);
    updateScrollBar();
}

LogView::~LogView()
{
    scrollBar.removeListener (this);
}

//==============================================================================
void LogView::appendLine (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::StringArray parts;
    parts.addLines (text);

    // An empty message splits into no parts at all; it still has to take up one blank line.
    if (parts.isEmpty())
        parts.add ({});

    for (auto& part : parts)
        addLine (part);

    // The range limits must cover the new rows before the view moves, or the bar would hold the
    // position at the old end. Each append scrolls to the end, wherever the view was. A selection
    // survives, since lines are added only behind it.
    updateScrollBar();
    setViewPosition (getMaximumViewPosition());
}

void LogView::addLine (const juce::String& text)
{
    Line line;
    line.text = text;
    // The width is measured once and kept, so that later re-wraps can skip lines that fit without
    // laying out their glyphs again.
    line.width = font.getStringWidthFloat (text);
    wrap (line);

    // Each entry is the row number just past its line: after 4 rows, a line with two further row
    // starts ends at 4 + 1 + 2 = 7. This has to be read before the line is moved into the list,
    // which takes its row starts along.
    rowEnds.push_back (getTotalNumRows() + 1 + (int)line.rowStarts.size());
    lines.push_back (std::move (line));
}

void LogView::clear()
{
    lines.clear();
    rowEnds.clear();
    // The selection and its anchor are line indices, so they must go with the lines; a stale
    // selection would make getSelectedText() read past the end of the list.
    selection = {};
    selectionAnchor = -1;
    updateScrollBar();
    setViewPosition (0);
}

juce::String LogView::getLine (int index) const
{
    return juce::isPositiveAndBelow (index, getNumLines()) ? lines[(size_t)index].text : juce::String();
}

juce::String LogView::getText() const
{
    juce::MemoryOutputStream text;

    // Each line gets a line feed, the last one too, unlike getSelectedText(), which puts them only
    // between lines.
    for (auto& line : lines)
        text << line.text << "\n";

    return text.toString();
}

//==============================================================================
void LogView::wrap (Line& line) const
{
    // Row starts are the character indices of the second and later rows, so an empty list means
    // the line is a single row.
    line.rowStarts.clear();
    const auto width = (float)wrapWidth;

    if (! exceeds (line.width, width))
        return;

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (line.text, glyphs, offsets);

    // One glyph per character; offsets[i] is where character i starts.
    const auto numChars = juce::jmin (line.text.length(), offsets.size() - 1);
    // The glyph offsets run along the unwrapped line, so a position within the current row is the
    // offset minus rowLeft.
    int rowStart = 0;
    float rowLeft = 0.0f;

    const auto startRowAt = [&] (int index)
    {
        line.rowStarts.push_back (index);
        rowStart = index;
        rowLeft = offsets[index];
    };

    // Like TextEditor: whitespace never starts a row, a word that does not fit moves to the
    // next row, and a word wider than a row gets rows of its own, cut between characters.
    auto character = line.text.getCharPointer();

    // Each pass takes one run of whitespace or of other characters, with the character pointer
    // moving in step with the end index. With 10-pixel characters and a width of 100, "aaaa
    // bbbbbbbb" has its second word ending at 130, so a row starts at index 5 and the word then
    // ends at 130 - 50 = 80.
    for (int start = 0; start < numChars;)
    {
        const auto isSpace = character.isWhitespace();
        auto end = start;

        while (end < numChars && character.isWhitespace() == isSpace)
        {
            ++character;
            ++end;
        }

        // Whitespace that overflows is left hanging at the end of its row.
        if (! isSpace && exceeds (offsets[end] - rowLeft, width))
        {
            // A word that already opens the row stays there; starting a row again would leave an
            // empty one.
            if (start > rowStart)
                startRowAt (start);

            // Measured again because the row may just have moved. A 12-character word at 10 pixels
            // each in a width of 50 is cut at 5 and 10. Requiring index > rowStart keeps at least
            // one character in a row, even when a single glyph is wider than the row.
            if (exceeds (offsets[end] - rowLeft, width))
                for (auto index = start; index < end; ++index)
                    if (index > rowStart && exceeds (offsets[index + 1] - rowLeft, width))
                        startRowAt (index);
        }

        start = end;
    }
}

// Rebuilds the row totals in place, since a change in one line's rows shifts the totals of the
// lines after it.
void LogView::wrapAll()
{
    int rows = 0;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        wrap (lines[i]);
        rows += 1 + (int)lines[i].rowStarts.size();
        rowEnds[i] = rows;
    }
}

// The bar's state is passed in so that the width can be worked out for a bar about to be shown or
// hidden. The lower limit of 1 covers a component with no size yet, where the subtraction goes
// negative.
int LogView::computeWrapWidth (bool withScrollBar) const
{
    const auto visibleWidth = getWidth() - borderLeft - borderRight - (withScrollBar ? scrollBar.getWidth() : 0);
    return juce::jmax (1, visibleWidth - leftIndent - rightEdgeSpace);
}

void LogView::updateLayout()
{
    const auto newWidth = computeWrapWidth (scrollBar.isVisible());

    // A change of height alone keeps the rows, so the costly re-wrap is skipped.
    if (newWidth != wrapWidth)
    {
        wrapWidth = newWidth;
        wrapAll();
    }

    updateScrollBar();
}

void LogView::updateScrollBar()
{
    const auto needed = getTextHeight() > getViewHeight();

    if (needed != scrollBar.isVisible())
    {
        // Showing the bar narrows the text, which can only add rows, and hiding it widens the
        // text, which can only remove rows: either way the decision holds after the re-wrap.
        scrollBar.setVisible (needed);
        const auto newWidth = computeWrapWidth (needed);

        if (newWidth != wrapWidth)
        {
            wrapWidth = newWidth;
            wrapAll();
        }
    }

    // The limits go first because the bar fits its current range inside them. Without a
    // notification the listener is not called for changes made here.
    scrollBar.setRangeLimits (0.0, (double)getTextHeight(), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), (double)getViewHeight(), juce::dontSendNotification);
}

// A valid line has at least one row, even when its text is empty; 0 means the index is out of
// range.
int LogView::getNumRowsOf (int lineIndex) const
{
    if (! juce::isPositiveAndBelow (lineIndex, getNumLines()))
        return 0;

    return 1 + (int)lines[(size_t)lineIndex].rowStarts.size();
}

juce::StringArray LogView::getRowsOf (int lineIndex) const
{
    juce::StringArray rows;

    if (! juce::isPositiveAndBelow (lineIndex, getNumLines()))
        return rows;

    auto& line = lines[(size_t)lineIndex];
    auto start = 0;

    // Row starts of 5 and 10 give characters 0–4, 5–9 and the rest from 10. Nothing is dropped, so
    // the rows joined together are the line again.
    for (auto next : line.rowStarts)
    {
        rows.add (line.text.substring (start, next));
        start = next;
    }

    rows.add (line.text.substring (start));
    return rows;
}

// Rounding happens once, on the whole height, so fractional row heights do not add up to an error
// over many rows.
int LogView::getTextHeight() const
{
    // TextEditor counts the empty row after the last line feed, where its caret sits.
    return topIndent + juce::roundToInt ((float)(getTotalNumRows() + 1) * getRowHeight());
}

// Callers may pass a position outside the text, as the paging keys do. The scroll bar holds the
// position even while it is hidden, and as it is told not to notify, the repaint has to be asked
// for here.
void LogView::setViewPosition (int newPosition)
{
    scrollBar.setCurrentRangeStart ((double)juce::jlimit (0, getMaximumViewPosition(), newPosition),
                                    juce::dontSendNotification);
    repaint();
}

int LogView::getLineAt (int y) const
{
    if (lines.empty())
        return -1;

    // From a height in the component to one in the text. Heights above or below the text count as
    // the first or last row, so -1 is returned only for an empty log.
    const auto textY = (float)(y - borderTop - topIndent + getViewPosition());
    const auto row = juce::jlimit (0, getTotalNumRows() - 1, (int)std::floor (textY / getRowHeight()));
    // The first total greater than the row belongs to its line: with totals 1, 4, 5, row 3 gives
    // index 1 and row 4 gives index 2.
    return (int)(std::upper_bound (rowEnds.begin(), rowEnds.end(), row) - rowEnds.begin());
}

//==============================================================================
void LogView::selectLines (int first, int last)
{
    if (lines.empty())
        return deselectAll();

    first = juce::jlimit (0, getNumLines() - 1, first);
    last = juce::jlimit (0, getNumLines() - 1, last);
    selection = { juce::jmin (first, last), juce::jmax (first, last) + 1 };
    repaint();
}

void LogView::selectAll()
{
    // A later Shift-click then selects from the top.
    selectionAnchor = 0;
    selectLines (0, getNumLines() - 1);
}

// Leaves the anchor alone, because mouseDown() places it just before calling this.
void LogView::deselectAll()
{
    selection = {};
    repaint();
}

juce::String LogView::getSelectedText() const
{
    juce::StringArray selected;

    // Takes whole lines, so wrapping adds no line breaks to the copied text.
    for (auto i = selection.getStart(); i < selection.getEnd(); ++i)
        selected.add (lines[(size_t)i].text);

    return selected.joinIntoString ("\n");
}

void LogView::copy()
{
    // With nothing selected, the clipboard keeps what it had.
    if (! selection.isEmpty())
        juce::SystemClipboard::copyTextToClipboard (getSelectedText());
}

//==============================================================================
void LogView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));

    const auto textArea = getLocalBounds()
                              .withTrimmedLeft (borderLeft)
                              .withTrimmedTop (borderTop)
                              .withTrimmedRight (borderRight + (scrollBar.isVisible() ? scrollBar.getWidth() : 0))
                              .withTrimmedBottom (borderBottom);

    if (lines.empty() || ! g.reduceClipRegion (textArea))
        return;

    const auto clip = g.getClipBounds();
    const auto rowHeight = getRowHeight();
    // Where the top of row 0 lies in the component; it goes negative once the view has scrolled
    // past the indent.
    const auto originY = borderTop + topIndent - getViewPosition();
    const auto x = borderLeft + leftIndent;

    // The clip can begin in the indent above the text, which would give a negative row. A row past
    // the end gives an index equal to the number of lines, and the loop draws nothing.
    const auto firstRow = juce::jmax (0, (int)std::floor ((float)(clip.getY() - originY) / rowHeight));
    auto index = (size_t)(std::upper_bound (rowEnds.begin(), rowEnds.end(), firstRow) - rowEnds.begin());

    const auto highlight = findColour (highlightColourId).withMultipliedAlpha (hasKeyboardFocus (true) ? 1.0f : 0.5f);
    g.setFont (font);

    for (; index < lines.size(); ++index)
    {
        // A line begins at the row where the one before it ended.
        const auto row = index == 0 ? 0 : rowEnds[index - 1];
        const auto top = (float)row * rowHeight;

        if ((float)originY + top >= (float)clip.getBottom())
            break;

        const auto isSelected = selection.contains ((int)index);

        if (isSelected)
        {
            g.setColour (highlight);
            // One rectangle covers all rows of the line across the full text area, however short
            // the text is.
            g.fillRect (juce::Rectangle<float> ((float)textArea.getX(), (float)originY + top,
                                                (float)textArea.getWidth(), (float)(rowEnds[index] - row) * rowHeight));
        }

        g.setColour (findColour (isSelected ? highlightedTextColourId : textColourId));
        auto rowTop = top;

        // Drawing begins with the line's first row, even if that is above the clip, so a wrapped
        // line is handled as a whole.
        for (auto& rowText : getRowsOf ((int)index))
        {
            // The baseline where TextEditor puts it: rounded within the text, then offset.
            g.drawSingleLineText (rowText, x, originY + juce::roundToInt (rowTop + font.getAscent()));
            rowTop += rowHeight;
        }
    }
}

void LogView::paintOverChildren (juce::Graphics& g)
{
    // A read-only editor draws a one-pixel outline, focused or not.
    if (isEnabled())
    {
        g.setColour (findColour (outlineColourId));
        g.drawRect (getLocalBounds());
    }
}

void LogView::resized()
{
    // Must be read before the layout, which changes the maximum; a log that was showing its end
    // keeps showing it.
    const auto wasAtEnd = getViewPosition() >= getMaximumViewPosition();
    const auto barWidth = getLookAndFeel().getDefaultScrollbarWidth();

    // The bar needs its width before updateLayout(), which subtracts it from the text width.
    // Setting the position again afterwards brings it back within the new maximum.
    scrollBar.setBounds (getWidth() - borderRight - barWidth, borderTop, barWidth, getViewHeight());
    updateLayout();
    setViewPosition (wasAtEnd ? getMaximumViewPosition() : getViewPosition());
}

//==============================================================================
void LogView::mouseDown (const juce::MouseEvent& e)
{
    // A right-click leaves the selection as it is, so that the menu's Copy can use it.
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    const auto line = getLineAt (e.y);

    // The anchor stays put, so further Shift-clicks grow or shrink the selection around the same
    // line.
    if (e.mods.isShiftDown() && selectionAnchor >= 0 && line >= 0)
    {
        selectLines (selectionAnchor, line);
        return;
    }

    // A click only places the anchor; the selection starts when the mouse is dragged.
    selectionAnchor = line;
    deselectAll();
    // Repeats the drag event every 50 ms while the button is held, so scrolling goes on when the
    // mouse rests beyond an edge.
    beginDragAutoRepeat (50);
}

void LogView::mouseDrag (const juce::MouseEvent& e)
{
    // The anchor is negative when the press fell on an empty log or the log was cleared during the
    // drag.
    if (e.mods.isPopupMenu() || selectionAnchor < 0)
        return;

    const auto step = juce::roundToInt (getRowHeight());

    if (e.y < borderTop)
        setViewPosition (getViewPosition() - step);
    else if (e.y >= getHeight() - borderBottom)
        setViewPosition (getViewPosition() + step);

    // Comes after the scrolling, so that the line is looked up at the new position and the
    // selection follows the view.
    selectLines (selectionAnchor, getLineAt (e.y));
}

void LogView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (scrollBar.isVisible())
    {
        scrollBar.mouseWheelMove (e, wheel);
        repaint();
    }
    else
    {
        // With nothing to scroll, the base class passes the wheel on to the parent.
        Component::mouseWheelMove (e, wheel);
    }
}

// Returns true only for keys used here; for others, false lets a parent component handle them.
bool LogView::keyPressed (const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;

    if (key == juce::KeyPress ('c', command, 0) || key == juce::KeyPress (juce::KeyPress::insertKey, command, 0))
    {
        copy();
        return true;
    }

    if (key == juce::KeyPress ('a', command, 0))
    {
        selectAll();
        return true;
    }

    const auto page = getViewHeight();

    if (key.isKeyCode (juce::KeyPress::pageUpKey))
        setViewPosition (getViewPosition() - page);
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        setViewPosition (getViewPosition() + page);
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        setViewPosition (0);
    else if (key.isKeyCode (juce::KeyPress::endKey))
        setViewPosition (getMaximumViewPosition());
    else
        return false;

    return true;
}

void LogView::showContextMenu()
{
    enum MenuItems
    {
        // Starts at 1 because a menu closed without a choice reports 0.
        copyItem = 1,
        selectAllItem
    };

    juce::PopupMenu menu;
    menu.addItem (copyItem, TRANS ("Copy"), ! selection.isEmpty());
    menu.addItem (selectAllItem, TRANS ("Select All"), ! lines.empty());

    // The menu may outlive the log.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safeThis = SafePointer<LogView> (this)] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            if (result == copyItem)
                                safeThis->copy();
                            else if (result == selectAllItem)
                                safeThis->selectAll();
                        });
}
