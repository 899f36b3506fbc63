#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A read-only, word-wrapped list of text lines that looks like a read-only multi-line
    juce::TextEditor (same default font, insets, outline and vertical scroll bar) but whose
    cost of adding a line does not grow with the number of lines it holds.

    Each line is wrapped once when it is added, at the width of the moment, and its number of
    rows is kept with a running total; only a change of the width wraps every line again.
    Painting draws only the lines in view. The user can select whole lines with the mouse and
    copy them with Ctrl+C (Cmd+C), select everything with Ctrl+A, or use the right-click menu.
    Everything here runs on the message thread.
*/
class LogView final : public juce::Component, private juce::ScrollBar::Listener
{
public:
    /** The same ids as a TextEditor's, so an unset colour is the look-and-feel's editor colour. */
    enum ColourIds
    {
        backgroundColourId = juce::TextEditor::backgroundColourId,
        textColourId = juce::TextEditor::textColourId,
        highlightColourId = juce::TextEditor::highlightColourId,
        highlightedTextColourId = juce::TextEditor::highlightedTextColourId,
        outlineColourId = juce::TextEditor::outlineColourId
    };

    /** An empty log in the font a juce::TextEditor uses by default. */
    LogView();
    ~LogView() override;

    //==============================================================================
    /** Adds a line at the end and scrolls to the end, wherever the view or the selection is.
        A line break inside the text starts a further line, as it would in a TextEditor.
    */
    void appendLine (const juce::String& text);

    /** Removes every line and the selection. */
    void clear();

    /** True when the log holds no line. */
    bool isEmpty() const noexcept { return lines.empty(); }

    /** The number of lines (not rows: a wrapped line counts once). */
    int getNumLines() const noexcept { return (int)lines.size(); }

    /** One line without its line feed, or an empty string for an index out of range. */
    juce::String getLine (int index) const;

    /** Every line, each followed by "\n", as a TextEditor holding the same lines returns it. */
    juce::String getText() const;

    //==============================================================================
    /** The font the lines are drawn in. */
    const juce::Font& getFont() const noexcept { return font; }

    /** The height of one row of text in pixels. */
    float getRowHeight() const noexcept { return font.getHeight(); }

    /** How many rows a line takes at the current width (0 for an index out of range). */
    int getNumRowsOf (int lineIndex) const;

    /** The rows of a line as they are drawn, one string per row. */
    juce::StringArray getRowsOf (int lineIndex) const;

    /** The rows of all lines together. */
    int getTotalNumRows() const noexcept { return rowEnds.empty() ? 0 : rowEnds.back(); }

    /** The width in pixels the lines are wrapped at: the visible width less the text insets. */
    int getWrapWidth() const noexcept { return wrapWidth; }

    /** The height of everything there is to scroll through: the top inset, every row, and the
        empty row after the last line feed, as a TextEditor's text area measures it.
    */
    int getTextHeight() const;

    /** The height of the part of the text that is in view. */
    int getViewHeight() const noexcept { return juce::jmax (0, getHeight() - borderTop - borderBottom); }

    /** How far the text is scrolled down, in pixels. */
    int getViewPosition() const noexcept { return (int)scrollBar.getCurrentRangeStart(); }

    /** Scrolls the text to a position, limited to the text there is. */
    void setViewPosition (int newPosition);

    /** The largest position the text can be scrolled to. */
    int getMaximumViewPosition() const noexcept { return juce::jmax (0, getTextHeight() - getViewHeight()); }

    /** True when the vertical scroll bar shows: the text is taller than the view. */
    bool isScrollBarShown() const noexcept { return scrollBar.isVisible(); }

    //==============================================================================
    /** The selected lines as a range of line indices (empty when nothing is selected). */
    juce::Range<int> getSelectedLines() const noexcept { return selection; }

    /** Selects the lines from first to last, both included, in either order, limited to the
        lines there are.
    */
    void selectLines (int first, int last);

    /** Selects every line. */
    void selectAll();

    /** Clears the selection. */
    void deselectAll();

    /** The selected lines joined with "\n" (no line feed after the last). */
    juce::String getSelectedText() const;

    /** Puts the selected text on the system clipboard; does nothing without a selection. */
    void copy();

    /** The line at a y position in this component's coordinates, limited to the lines there
        are; -1 when there is none.
    */
    int getLineAt (int y) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

private:
    struct Line
    {
        juce::String text;
        float width = 0.0f;         // unwrapped, so that a line that fits needs no measuring on a re-wrap
        std::vector<int> rowStarts; // the character index each row after the first starts at
    };

    // The border and indents a juce::TextEditor draws its text inside.
    static constexpr int borderLeft = 1, borderTop = 1, borderRight = 3, borderBottom = 1;
    static constexpr int leftIndent = 4, topIndent = 4, rightEdgeSpace = 2;

    void addLine (const juce::String& text);
    void wrap (Line& line) const;
    void wrapAll();
    void updateLayout();
    void updateScrollBar();
    int computeWrapWidth (bool withScrollBar) const;
    void showContextMenu();
    void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }

    juce::Font font;
    std::vector<Line> lines;
    std::vector<int> rowEnds; // rowEnds[i]: the rows of lines 0..i together
    int wrapWidth = 1;
    juce::ScrollBar scrollBar{ true };
    juce::Range<int> selection;
    int selectionAnchor = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogView)
};
