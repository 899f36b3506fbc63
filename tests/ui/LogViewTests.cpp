// The log control without a window: its text, how it wraps and scrolls, what it paints, and
// line selection with the mouse and keys.

#include "MainComponentProbe.h"

#include "ui/LogView.h"

namespace
{
    using qvtest::MainComponentProbe;

    const juce::Colour background{ 0xff000000 }, textColour{ 0xffd3d3d3 };

    // Where TextEditor puts its first row: a one-pixel border plus its indents.
    constexpr int textLeft = 1 + 4, textTop = 1 + 4;

    class LogViewTest : public ::testing::Test
    {
    protected:
        LogView log;

        LogViewTest()
        {
            log.setColour (LogView::backgroundColourId, background);
            log.setColour (LogView::textColourId, textColour);
        }

        int rowHeight() const { return juce::roundToInt (log.getRowHeight()); }

        /** The y of the middle of a row of text, in the log's coordinates. */
        int rowCentre (int row) const
        {
            return textTop + juce::roundToInt (((float)row + 0.5f) * log.getRowHeight()) - log.getViewPosition();
        }

        /** The rightmost x in a row where text is painted, or -1 when the row shows none. */
        static int textRightIn (const juce::Image& shot, int top, int height, int right)
        {
            int found = -1;

            for (int y = top; y < top + height; ++y)
                for (int x = textLeft; x < right; ++x)
                    if (shot.getPixelAt (x, y).getBrightness() > 0.3f)
                        found = juce::jmax (found, x);

            return found;
        }
    };

    juce::String words (int count)
    {
        return juce::String::repeatedString ("word ", count).trimEnd();
    }
} // namespace

TEST_F (LogViewTest, KeepsItsLinesAsAnEditorWouldHoldThem)
{
    struct Case
    {
        juce::StringArray appended;
        int lines;
        const char* text;
    };

    const std::vector<Case> cases{
        { { "one" }, 1, "one\n" },
        { { "one", "two" }, 2, "one\ntwo\n" },
        { { "" }, 1, "\n" },
        { { "one\ntwo", "three" }, 3, "one\ntwo\nthree\n" },
        { { "ends with a break\n" }, 2, "ends with a break\n\n" },
    };

    log.setSize (300, 200);

    for (auto& c : cases)
    {
        for (auto& line : c.appended)
            log.appendLine (line);

        EXPECT_EQ (log.getNumLines(), c.lines) << c.text;
        EXPECT_EQ (log.getText(), juce::String (c.text));
        EXPECT_FALSE (log.isEmpty());

        log.selectAll();
        log.clear();
        EXPECT_TRUE (log.isEmpty());
        EXPECT_EQ (log.getText(), juce::String());
        EXPECT_TRUE (log.getSelectedLines().isEmpty());
        EXPECT_EQ (log.getTextHeight(), textTop - 1 + rowHeight()) << "an empty editor's one row";
    }
}

TEST_F (LogViewTest, LongLinesWrapIntoRowsAndTheHeightGrowsByThem)
{
    struct Case
    {
        juce::String line;
        int minimumRows;
    };

    const std::vector<Case> cases{
        { "short", 1 },
        { words (60), 4 },
        { juce::String::repeatedString ("x", 300), 4 }, // one word wider than a row is cut between characters
        { "start " + juce::String::repeatedString ("y", 200) + " end", 3 },
    };

    log.setSize (300, 200);

    for (auto& c : cases)
    {
        const auto heightBefore = log.getTextHeight();
        const auto rowsBefore = log.getTotalNumRows();
        log.appendLine (c.line);
        const auto index = log.getNumLines() - 1;

        const auto rows = log.getRowsOf (index);
        EXPECT_EQ (rows.size(), log.getNumRowsOf (index));
        EXPECT_GE (rows.size(), c.minimumRows) << c.line;
        EXPECT_EQ (rows.joinIntoString (""), c.line) << "rows hold the line's characters in order";
        EXPECT_EQ (log.getTotalNumRows(), rowsBefore + rows.size());
        EXPECT_NEAR (log.getTextHeight() - heightBefore, (float)rows.size() * log.getRowHeight(), 1.0f);

        for (int r = 0; r < rows.size(); ++r)
        {
            EXPECT_LE (log.getFont().getStringWidthFloat (rows[r].trimEnd()), (float)log.getWrapWidth()) << rows[r];

            // A row ends where a word ends unless the word alone is wider than a row.
            if (r + 1 < rows.size() && c.line.containsChar (' ') && ! rows[r + 1].startsWith ("y"))
            {
                EXPECT_TRUE (rows[r].endsWithChar (' ') || rows[r + 1].startsWithChar (' ')) << rows[r];
            }
        }
    }
}

TEST_F (LogViewTest, AWidthChangeWrapsEveryLineAgain)
{
    log.setSize (300, 2000);

    for (int i = 0; i < 5; ++i)
        log.appendLine (words (40));

    ASSERT_FALSE (log.isScrollBarShown());
    const auto narrowRows = log.getNumRowsOf (2);
    ASSERT_GT (narrowRows, 2);
    EXPECT_EQ (log.getTotalNumRows(), 5 * narrowRows);

    log.setSize (900, 2000);
    const auto wideRows = log.getNumRowsOf (2);
    EXPECT_LT (wideRows, narrowRows);
    EXPECT_EQ (log.getTotalNumRows(), 5 * wideRows);

    log.setSize (300, 2000);
    EXPECT_EQ (log.getTotalNumRows(), 5 * narrowRows) << "back at the first width, back to the first wrapping";
}

TEST_F (LogViewTest, ScrollBarShowsOnceTheTextOverflowsAndEachLineScrollsToTheEnd)
{
    log.setSize (300, 100);
    const auto fullWrapWidth = log.getWrapWidth();
    EXPECT_EQ (fullWrapWidth, 300 - 1 - 3 - 4 - 2) << "TextEditor's border, left indent and right space";

    log.appendLine ("one");
    EXPECT_FALSE (log.isScrollBarShown());
    EXPECT_EQ (log.getViewPosition(), 0);

    for (int i = 0; i < 20; ++i)
        log.appendLine ("line " + juce::String (i));

    ASSERT_TRUE (log.isScrollBarShown());
    EXPECT_LT (log.getWrapWidth(), fullWrapWidth) << "the bar takes its width from the text";
    EXPECT_GT (log.getMaximumViewPosition(), 0);
    EXPECT_EQ (log.getViewPosition(), log.getMaximumViewPosition());

    // Scrolled away, a new line still brings the view to the end.
    log.setViewPosition (0);
    log.appendLine ("last");
    EXPECT_EQ (log.getViewPosition(), log.getMaximumViewPosition());
    EXPECT_EQ (log.getLineAt (log.getHeight() - 1 - rowHeight() - 2), log.getNumLines() - 1)
        << "the last line sits just above the empty row at the bottom";
    EXPECT_EQ (log.getLineAt (log.getHeight() - 1 - 2 * rowHeight() - 2), log.getNumLines() - 2);

    log.clear();
    EXPECT_FALSE (log.isScrollBarShown());
    EXPECT_EQ (log.getWrapWidth(), fullWrapWidth);
    EXPECT_EQ (log.getViewPosition(), 0);
}

TEST_F (LogViewTest, PaintsTheLinesInViewWhereverItIsScrolled)
{
    // Line i is 1 + i % 7 capital M's, so the painted length of a row tells which line it is.
    constexpr int numLines = 200;
    log.setSize (400, 120);

    for (int i = 0; i < numLines; ++i)
        log.appendLine (juce::String::repeatedString ("M", 1 + i % 7));

    const auto mWidth = log.getFont().getStringWidthFloat ("M");

    // The last position puts a row's top exactly at the top of the view, where the search for
    // the first line to paint must not skip it.
    for (const auto position : { log.getMaximumViewPosition(), 0, 1234, textTop - 1 + 88 * rowHeight() })
    {
        log.setViewPosition (position);
        const auto shot = log.createComponentSnapshot (log.getLocalBounds(), false);
        ASSERT_TRUE (shot.isValid());

        EXPECT_EQ (shot.getPixelAt (log.getWidth() / 2, 0), log.findColour (LogView::outlineColourId));
        EXPECT_EQ (shot.getPixelAt (300, log.getHeight() / 2), background) << "no text far to the right";

        int rowsChecked = 0;

        for (int row = 0; row < log.getTotalNumRows(); ++row)
        {
            const auto top = textTop + juce::roundToInt ((float)row * log.getRowHeight()) - log.getViewPosition();

            if (top < 1 || top + rowHeight() > log.getHeight() - 1)
                continue;

            const auto expectedLength = 1 + row % 7;
            const auto right = textRightIn (shot, top, rowHeight(), 300);
            ASSERT_GE (right, textLeft) << "row " << row << " at " << position;
            EXPECT_NEAR ((float)(right - textLeft), (float)expectedLength * mWidth, mWidth / 2)
                << "row " << row << " at " << position;

            auto brightest = 0.0f;

            for (int x = textLeft; x <= right; ++x)
                for (int y = top; y < top + rowHeight(); ++y)
                    brightest = juce::jmax (brightest, shot.getPixelAt (x, y).getBrightness());

            EXPECT_NEAR (brightest, textColour.getBrightness(), 0.05f) << "the text colour";
            ++rowsChecked;
        }

        EXPECT_GE (rowsChecked, 5) << position;
    }
}

TEST_F (LogViewTest, DragSelectsWholeLinesWhichCopyWouldTake)
{
    log.setSize (400, 300);

    for (auto line : { "alpha", "beta", "gamma", "delta" })
        log.appendLine (line);

    struct Case
    {
        int fromRow, toRow;
        juce::Range<int> lines;
        const char* text;
    };

    const std::vector<Case> cases{
        { 1, 2, { 1, 3 }, "beta\ngamma" },
        { 2, 2, { 2, 3 }, "gamma" },
        { 3, 0, { 0, 4 }, "alpha\nbeta\ngamma\ndelta" },
        { 2, 12, { 2, 4 }, "gamma\ndelta" }, // below the last line selects up to it
    };

    for (auto& c : cases)
    {
        log.mouseDown (MainComponentProbe::mouseEventAt (log, { 30.0f, (float)rowCentre (c.fromRow) }));
        EXPECT_TRUE (log.getSelectedLines().isEmpty()) << "a click alone selects nothing";

        log.mouseDrag (MainComponentProbe::mouseEventAt (log, { 80.0f, (float)rowCentre (c.toRow) }));
        EXPECT_EQ (log.getSelectedLines(), c.lines) << c.text;
        EXPECT_EQ (log.getSelectedText(), juce::String (c.text));
    }

    // The selected lines are highlighted right across the row; the others are not.
    log.selectLines (1, 1);
    const auto shot = log.createComponentSnapshot (log.getLocalBounds(), false);
    EXPECT_NE (shot.getPixelAt (300, rowCentre (1)), background);
    EXPECT_EQ (shot.getPixelAt (300, rowCentre (0)), background);
    EXPECT_EQ (shot.getPixelAt (300, rowCentre (2)), background);

    // Ctrl+A (Cmd+A) selects everything; the copy keys are taken by the log.
    log.deselectAll();
    EXPECT_TRUE (log.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (log.getSelectedText(), "alpha\nbeta\ngamma\ndelta");

    // A click elsewhere drops the selection; a line added keeps it on the same lines.
    log.selectLines (0, 1);
    log.appendLine ("epsilon");
    EXPECT_EQ (log.getSelectedText(), "alpha\nbeta");
    log.mouseDown (MainComponentProbe::mouseEventAt (log, { 30.0f, (float)rowCentre (3) }));
    EXPECT_TRUE (log.getSelectedText().isEmpty());
}
