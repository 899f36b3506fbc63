// The main component without a window: layout, initial state, the folder list and its
// buttons, the list's painting, and the log's line format.

#include "MainComponentProbe.h"

#include "scanning/DefaultSearchPaths.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/ScanProgressFile.h"

#include <limits>

using qvtest::MainComponentProbe;

namespace
{
    using Bounds = juce::Rectangle<int>;

    /** The bounds of the twelve children, in the order they are added. */
    std::vector<Bounds> childBounds (MainComponent& component)
    {
        std::vector<Bounds> bounds;

        // JUCE hands the children out in the order they were added, unless one has been moved in
        // front of another, so a position in this list stands for one particular child. A control
        // added in the middle shifts all later entries, and the expected lists of the layout test
        // have to shift with it.
        for (auto* child : component.getChildren())
            bounds.push_back (child->getBounds());

        return bounds;
    }

    juce::String describe (const std::vector<Bounds>& bounds)
    {
        // The whole layout becomes one string, such as "(10 40 880 74) (10 119 100 30)", so a
        // failed comparison prints all rectangles of both sides in readable form rather than just
        // the first pair that differs.
        juce::StringArray parts;

        for (auto& b : bounds)
            parts.add ("(" + b.toString() + ")");

        return parts.joinIntoString (" ");
    }

    /** The text is white, antialiased at its edges, over a plain row colour. */
    bool isTextPixel (juce::Colour pixel, juce::Colour rowColour)
    {
        // Text is found by exclusion: a pixel that differs at all from the row colour counts,
        // which takes in the blended edge pixels that are neither white nor the row's own colour.
        // The test must therefore pass in the exact background of the row being looked at.
        return pixel != rowColour;
    }
} // namespace

// Gives each test a fresh main component with its own data folder and its own place for plug-in
// folders. The order of the members matters: C++ builds them from top to bottom and destroys them
// in reverse, so the temporary data folder is in place before the component's constructor runs and
// outlives it, and the probe, which is built from the component, comes last.
class MainComponentTest : public ::testing::Test
{
protected:
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder folders;
    MainComponent component;
    MainComponentProbe probe{ component };

    juce::File makeFolder (const juce::String& name) const
    {
        auto folder = folders.getFile().getChildFile (name);
        // Creating a folder that exists already succeeds in JUCE, so a test may ask for the same
        // name twice. The folder has to be really there, because addSearchPath takes nothing that
        // is missing or is a file.
        folder.createDirectory();
        return folder;
    }

    /** Empties the list and fills it with new folders of these names. */
    juce::StringArray listFolders (const juce::StringArray& names)
    {
        // The component starts with the default search folders, which depend on the environment.
        // They are taken out first, so that row numbers and list contents in the tests depend on
        // the given names alone: with { "one", "two" } row 0 is "one" and row 1 is "two".
        probe.keepOnlyFolders ({});
        juce::StringArray paths;

        for (auto& name : names)
        {
            const auto folder = makeFolder (name);
            component.addSearchPath (folder);
            paths.add (folder.getFullPathName());
        }

        return paths;
    }
};

//==============================================================================
TEST_F (MainComponentTest, LaysOutTheChildrenForEverySize)
{
    // More folders than the list shows by default: it then keeps its default height.
    listFolders ({ "a", "b", "c", "d" });

    // In the first case the margin of 10 leaves 880 x 580 inside 900 x 600. Downwards, the heading
    // takes y 10 to 35, the list 40 to 114 (three rows of 24 and an outline of 1 on both sides
    // make 74), the two button rows start at 119 and 159, and two strips of 25 start at 199 and
    // 229. The bar of 10 at 254 is followed by what is left: 590 - 264 = 326.
    struct Case
    {
        int width, height;
        std::vector<Bounds> expected;
    };

    // The formats' toggles take what their texts need at the right of the heading's row.
    const auto formats = probe.formatChoice().getPreferredWidth();
    // The expected rectangles are derived from this width. Were it 0, the heading would take the
    // full 880 and the toggles' own rectangle would be empty, and the cases would agree without
    // showing that the two share a row.
    ASSERT_GT (formats, 0);

    // clang-format off
    const std::vector<Case> cases {
        { 900, 600, { { 10, 10, 880 - formats, 25 }, { 10, 40, 880, 74 },
                      { 10, 119, 100, 30 }, { 120, 119, 130, 30 }, { 260, 119, 130, 30 },
                      { 10, 159, 120, 30 }, { 140, 159, 80, 30 }, { 320, 159, 570, 30 },
                      { 10, 199, 880, 25 }, { 10, 229, 880, 25 }, { 10, 264, 880, 326 },
                      { 10, 254, 880, 10 }, { 230, 159, 80, 30 }, { 670, 119, 220, 30 },
                      { 890 - formats, 10, formats, 25 } } },
        // Inner height 194: the fixed strips keep their heights until the status line runs out.
        { 900, 214, { { 10, 10, 880 - formats, 25 }, { 10, 40, 880, 74 },
                      { 10, 119, 100, 30 }, { 120, 119, 130, 30 }, { 260, 119, 130, 30 },
                      { 10, 159, 120, 30 }, { 140, 159, 80, 30 }, { 320, 159, 570, 30 },
                      { 10, 199, 880, 5 }, { 10, 204, 880, 0 }, { 10, 204, 880, 0 },
                      { 10, 204, 880, 0 }, { 230, 159, 80, 30 }, { 670, 119, 220, 30 },
                      { 890 - formats, 10, formats, 25 } } },
        // Inner width 150: the rows run out of width from the left.
        { 170, 600, { { 10, 10, 150 - juce::jmin (150, formats), 25 }, { 10, 40, 150, 74 },
                      { 10, 119, 100, 30 }, { 120, 119, 40, 30 }, { 160, 119, 0, 30 },
                      { 10, 159, 120, 30 }, { 140, 159, 20, 30 }, { 160, 159, 0, 30 },
                      { 10, 199, 150, 25 }, { 10, 229, 150, 25 }, { 10, 264, 150, 326 },
                      { 10, 254, 150, 10 }, { 160, 159, 0, 30 }, { 160, 119, 0, 30 },
                      { 160 - juce::jmin (150, formats), 10, juce::jmin (150, formats), 25 } } },
        { 15, 600,  { { 10, 10, 0, 25 }, { 10, 40, 0, 74 },
                      { 10, 119, 0, 30 }, { 10, 119, 0, 30 }, { 10, 119, 0, 30 },
                      { 10, 159, 0, 30 }, { 10, 159, 0, 30 }, { 10, 159, 0, 30 },
                      { 10, 199, 0, 25 }, { 10, 229, 0, 25 }, { 10, 264, 0, 326 },
                      { 10, 254, 0, 10 }, { 10, 159, 0, 30 }, { 10, 119, 0, 30 },
                      { 10, 10, 0, 25 } } },
        { 1200, 800, { { 10, 10, 1180 - formats, 25 }, { 10, 40, 1180, 74 },
                       { 10, 119, 100, 30 }, { 120, 119, 130, 30 }, { 260, 119, 130, 30 },
                       { 10, 159, 120, 30 }, { 140, 159, 80, 30 }, { 320, 159, 870, 30 },
                       { 10, 199, 1180, 25 }, { 10, 229, 1180, 25 }, { 10, 264, 1180, 526 },
                       { 10, 254, 1180, 10 }, { 230, 159, 80, 30 }, { 970, 119, 220, 30 },
                       { 1190 - formats, 10, formats, 25 } } },
    };
    // clang-format on

    for (auto& c : cases)
    {
        // JUCE calls resized() from setSize only when the size really changes. The first case is
        // the size the component starts with, so it checks the layout as it stands after the
        // folders were added; each later case differs from the one before and is laid out anew.
        // With a width of 15 the margins meet, and all widths must come out as 0 rather than
        // negative.
        component.setSize (c.width, c.height);
        EXPECT_EQ (describe (childBounds (component)), describe (c.expected)) << c.width << " x " << c.height;
    }
}

// The window is never made smaller than this: every control must be whole there, in either
// view, with a header of one line or two, and the table must still show rows.
TEST_F (MainComponentTest, AtItsLeastSizeEveryControlIsWhole)
{
    // Four folders again, more than the list shows by default, so that the list has its default
    // height here and takes its full share of the little room there is.
    listFolders ({ "a", "b", "c", "d" });
    component.setSize (MainComponent::minimumWidth, MainComponent::minimumHeight);
    auto& table = probe.pluginTable();

    // Tells the widgets a user reads or works with from the panels that merely hold them. Panels
    // are still walked through by the check below, but their own bounds are not judged. A new kind
    // of widget has to be added here, or its layout goes unchecked.
    const auto isControl = [] (juce::Component& c)
    {
        return dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Label*> (&c) != nullptr
               || dynamic_cast<juce::TextEditor*> (&c) != nullptr || dynamic_cast<juce::ListBox*> (&c) != nullptr
               || dynamic_cast<juce::ProgressBar*> (&c) != nullptr
               || dynamic_cast<juce::TableHeaderComponent*> (&c) != nullptr || dynamic_cast<SplitBar*> (&c) != nullptr
               || dynamic_cast<LogView*> (&c) != nullptr;
    };

    for (const auto* header : { "Last scan", "Last scan\nThen 2 files scanned again" })
    {
        table.getSummary().setText (header, juce::dontSendNotification);
        // The table's layout depends on the number of lines in the summary, while its own size has
        // not changed, so nothing else makes sure that it is laid out for the new text. Without
        // this call the two-line header could be checked against the layout made for one line.
        table.resized();

        for (int tab = 0; tab < probe.views().getNumTabs(); ++tab)
        {
            // A tabbed component holds just the current tab's content among its shown children, so
            // the walk reaches the log in one round and the plug-in table in the other. Controls
            // outside the tabs are checked both times.
            probe.views().setCurrentTabIndex (tab);
            const auto where = juce::String (header) + ", tab " + juce::String (tab) + ": ";
            int controls = 0;

            // Each control lies whole inside the component that holds it, and so inside the window.
            std::function<void (juce::Component&)> check = [&] (juce::Component& parent)
            {
                for (auto* child : parent.getChildren())
                {
                    // A hidden child is skipped with everything inside it, as its bounds may be
                    // left over from an earlier layout.
                    if (! child->isVisible())
                        continue;

                    if (isControl (*child))
                    {
                        ++controls;
                        const auto name = where + typeid (*child).name() + " '" + child->getTitle() + "' at " +
                                          child->getBounds().toString();
                        // Emptiness needs a check of its own, since a rectangle of no width lying
                        // inside the parent passes the containment check below. That is how a
                        // control squeezed out of a row looks: at a width of 170 the layout test
                        // expects buttons of width 0 at x 160.
                        EXPECT_FALSE (child->getBounds().isEmpty()) << name;
                        EXPECT_TRUE (parent.getLocalBounds().contains (child->getBounds())) << name;
                    }

                    // The walk goes on inside controls too, so a table header is judged within the
                    // list box that holds it. The function calls itself through the std::function
                    // variable, which it captures by reference because a lambda has no name of its
                    // own.
                    check (*child);
                }
            };

            check (component);
            // Guards against a walk that finds too little: if the tree were cut off early or
            // isControl recognised nothing, all the checks inside would pass for want of anything
            // to check. The second tab has more controls than the first, hence the higher limit.
            EXPECT_GE (controls, tab == 0 ? 15 : 22) << where;
        }

        auto& list = table.getTable();
        // The header row lies inside the list's height, so it is taken off first. What remains
        // must hold two full rows, also when the summary above it takes two lines.
        EXPECT_GE (list.getHeight() - list.getHeaderHeight(), 2 * list.getRowHeight()) << header;
    }

    // The plug-in count has the room for its texts.
    auto& count = probe.countLabel();

    // A label draws its text inside its border, so the room is the width of its bounds less the
    // border on both sides. The samples are long counts, because the texts of a fresh component,
    // such as "In the cache: 0", would fit in far less.
    for (auto* text : { "New in this scan: 9999", "In the cache: 99999" })
        EXPECT_LE (count.getFont().getStringWidthFloat (text),
                   (float) count.getBorderSize().subtractedFrom (count.getLocalBounds()).getWidth())
            << text;

    // So have the heading and the label of the formats beside it.
    for (auto* label : { &probe.titleLabel(), dynamic_cast<juce::Label*> (probe.formatChoice().getChildComponent (0)) })
    {
        // The first child of the format toggles is expected to be their label. If another kind of
        // component takes that place, the cast gives null and the test stops here instead of
        // dereferencing it.
        ASSERT_NE (label, nullptr);
        EXPECT_LE (label->getFont().getStringWidthFloat (label->getText()),
                   (float) label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth())
            << label->getText();
    }

    // Both can be whole inside the window and still lie on top of each other, which the checks of
    // containment above do not notice.
    EXPECT_FALSE (probe.titleLabel().getBounds().intersects (probe.formatChoice().getBounds()));
}

// Pins down what a user meets before doing anything: size, texts, which buttons can be pressed,
// fonts and colours. It uses the fixture's component untouched, with its default folders still in
// the list, so nothing here may depend on how many of those there are.
TEST_F (MainComponentTest, StartsIdleWithItsTextsAndLook)
{
    EXPECT_EQ (component.getWidth(), 900);
    EXPECT_EQ (component.getHeight(), 600);
    // An assertion rather than an expectation: the lists of the layout test hold the same fifteen
    // entries, and a different number means that both tests need to be revised.
    ASSERT_EQ (component.getNumChildComponents(), 15);

    EXPECT_EQ (probe.titleLabel().getText(), "Plugin Directories");
    EXPECT_EQ (probe.status(), "Click 'Scan Plugins' to begin");
    EXPECT_EQ (probe.count(), "In the cache: 0");
    EXPECT_TRUE (probe.log().isEmpty());
    EXPECT_EQ (probe.paintedProgress(), 0.0);

    const juce::StringArray buttonTexts{ probe.scanButton().getButtonText(), probe.stopButton().getButtonText(),
                                         probe.addPathButton().getButtonText(),
                                         probe.removePathButton().getButtonText(),
                                         probe.resetPathsButton().getButtonText(), probe.skipButton().getButtonText() };
    EXPECT_EQ (buttonTexts, juce::StringArray ({ "Scan Plugins", "Stop", "Add Path...", "Remove Selected",
                                                 "Reset to Defaults", "Skip" }));
    EXPECT_EQ (probe.buttonStates(), MainComponentProbe::idleButtons());

    for (auto* child : component.getChildren())
    {
        EXPECT_TRUE (child->isVisible());
        // Nothing has been done that could be undone yet, and nothing loads that could be skipped.
        EXPECT_EQ (child->isEnabled(), child != &probe.stopButton() && child != &probe.skipButton()
                                           && child != &probe.undoButton()) << child->getTitle();

        // JUCE's Button constructor uses one string as both the component's name and the text on
        // the button, so buttons do have names. The other children are expected to have none; they
        // are told apart by their titles, which the failure messages above print.
        if (dynamic_cast<juce::Button*> (child) == nullptr)
        {
            EXPECT_TRUE (child->getName().isEmpty()) << child->getName();
        }
    }

    EXPECT_EQ (probe.titleLabel().getFont().getHeight(), 16.0f);
    EXPECT_FALSE (probe.titleLabel().getFont().isBold() || probe.titleLabel().getFont().isItalic());
    EXPECT_EQ (probe.titleLabel().findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (probe.statusLabel().getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (probe.countLabel().getJustificationType(), juce::Justification::centredLeft);

    auto& list = probe.pathList();
    EXPECT_EQ (list.getRowHeight(), 24);
    EXPECT_EQ (list.getOutlineThickness(), 1);
    EXPECT_EQ (list.findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff333333));
    EXPECT_EQ (list.findColour (juce::ListBox::outlineColourId), juce::Colour (0xff555555));
    EXPECT_EQ (list.getSelectedRow(), -1);

    auto& log = probe.log();
    EXPECT_EQ (log.getFont(), juce::TextEditor().getFont()) << "the font an editor has by default";
    EXPECT_EQ (log.findColour (LogView::backgroundColourId), juce::Colour (0xff000000));
    EXPECT_EQ (log.findColour (LogView::textColourId), juce::Colour (0xffd3d3d3));
    EXPECT_FALSE (log.isScrollBarShown()) << "an empty log has nothing to scroll";

    // The component's own background shows in the margins and gaps between the children.
    const auto shot = component.createComponentSnapshot (component.getLocalBounds(), false);
    for (auto point : { juce::Point<int> (3, 3), juce::Point<int> (450, 202), juce::Point<int> (600, 220),
                        juce::Point<int> (895, 595) })
        EXPECT_EQ (shot.getPixelAt (point.x, point.y), juce::Colour (0xff222222)) << point.toString();

    // This point lies well inside the lower area, where the current tab is the log. The log is
    // empty, so its plain black background must show there and not the window's grey.
    EXPECT_EQ (shot.getPixelAt (450, 500), juce::Colour (0xff000000));
}

TEST_F (MainComponentTest, ListStartsWithTheDefaultFolders)
{
    const auto first = makeFolder ("first"), second = makeFolder ("second");
    // The variable has to be set before the new component is made, because the default folders are
    // gathered in its constructor. The fixture's own component was built before the test body
    // began and so cannot serve here. The two folders are separated by a colon, and they must come
    // out first and in this order.
    const qvtest::ScopedEnvironmentVariable vstPath ("VST_PATH",
                                                     first.getFullPathName() + ":" + second.getFullPathName());

    MainComponent fresh;
    const auto& paths = fresh.getSearchPaths();

    EXPECT_EQ (paths, getDefaultSearchPaths());
    // Further default folders may follow the two from the variable, so only a lower limit is
    // checked. It is an assertion because the lines below index into the list.
    ASSERT_GE (paths.size(), 2);
    EXPECT_EQ (paths[0], first.getFullPathName());
    EXPECT_EQ (paths[1], second.getFullPathName());
    EXPECT_EQ (MainComponentProbe (fresh).pathList().getModel()->getNumRows(), paths.size());
}

//==============================================================================
TEST_F (MainComponentTest, ChosenFoldersAreAppendedOnceAndCaseSensitively)
{
    listFolders ({ "Existing" });
    const auto plugins = makeFolder ("Plugins");
    const auto pluginsUpper = makeFolder ("PLUGINS");
    const auto aFile = folders.getFile().getChildFile ("file.so");
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));

    // The steps build on each other, as the component keeps its list from one to the next. After
    // the third step the tail holds both "Plugins" and "PLUGINS", and the remaining steps must
    // leave exactly that. A step put in the middle changes what all the later ones have to expect.
    struct Step
    {
        juce::File chosen;
        juce::StringArray expectedTail;
        const char* what;
    };

    // clang-format off
    const std::vector<Step> steps {
        { plugins,      { plugins.getFullPathName() },                                    "a new folder goes to the end" },
        { plugins,      { plugins.getFullPathName() },                                    "the same folder again adds nothing" },
        { pluginsUpper, { plugins.getFullPathName(), pluginsUpper.getFullPathName() },    "another letter case is another entry" },
        { aFile,        { plugins.getFullPathName(), pluginsUpper.getFullPathName() },    "a file is not taken" },
        { folders.getFile().getChildFile ("missing"),
                        { plugins.getFullPathName(), pluginsUpper.getFullPathName() },    "a missing folder is not taken" },
        { juce::File(), { plugins.getFullPathName(), pluginsUpper.getFullPathName() },    "a cancelled chooser changes nothing" },
    };
    // clang-format on

    for (auto& step : steps)
    {
        component.addSearchPath (step.chosen);

        auto expected = juce::StringArray (folders.getFile().getChildFile ("Existing").getFullPathName());
        expected.addArray (step.expectedTail);
        EXPECT_EQ (component.getSearchPaths(), expected) << step.what;

        // The list box has re-read the rows: the last one can be selected.
        probe.pathList().selectRow (expected.size() - 1);
        // A JUCE list box accepts only rows below the count it read at its last update. Had
        // addSearchPath changed the list without telling the box, the newest row would be out of
        // range and the selection would not take.
        EXPECT_EQ (probe.pathList().getSelectedRow(), expected.size() - 1) << step.what;
        // Clears the selection so that the next step cannot pass on a row that was left selected
        // by this one.
        probe.pathList().deselectAllRows();
    }
}

TEST_F (MainComponentTest, RemoveSelectedTakesOutOnlyTheSelectedFolder)
{
    const auto paths = listFolders ({ "one", "two", "three" });

    probe.click (probe.removePathButton());
    EXPECT_EQ (component.getSearchPaths(), paths) << "nothing selected";

    // Taking out the middle one of three shows that the selected row is meant, and not the first
    // or the last: "one" and "three" stay, in their order.
    probe.removeRow (1);
    const juce::StringArray outerTwo{ paths[0], paths[2] };
    EXPECT_EQ (component.getSearchPaths(), outerTwo);
    EXPECT_EQ (probe.pathList().getModel()->getNumRows(), 2);

    // Two rows are left, and they are removed from the end, so the first removal does not move the
    // row that the second one names. Pressing the button on the empty list afterwards must be as
    // harmless as pressing it with nothing selected.
    probe.removeRow (1);
    probe.removeRow (0);
    EXPECT_TRUE (component.getSearchPaths().isEmpty());

    probe.click (probe.removePathButton());
    EXPECT_TRUE (component.getSearchPaths().isEmpty());
}

// Delete and Backspace on the list do what "Remove Selected" does, and are undone the same way.
TEST_F (MainComponentTest, TheDeleteKeysRemoveTheSelectedFolderUndoably)
{
    const auto paths = listFolders ({ "one", "two", "three" });

    for (auto key : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
    {
        probe.pathList().selectRow (1);
        ASSERT_TRUE (probe.pathList().keyPressed (juce::KeyPress (key)));
        const juce::StringArray outerTwo{ paths[0], paths[2] };
        EXPECT_EQ (component.getSearchPaths(), outerTwo);

        // Undo must put the folder back at its old place and not at the end, because the
        // comparison takes order into account. The second round relies on it as well: it selects
        // row 1 again and expects to remove "two".
        probe.click (probe.undoButton());
        EXPECT_EQ (component.getSearchPaths(), paths);
    }
}

TEST_F (MainComponentTest, ResetRestoresTheDefaultsInTheirOrder)
{
    const auto defaults = component.getSearchPaths();
    // The test needs at least one default folder: with an empty list there would be no row 0 to
    // remove, and a reset that merely emptied the list would look right.
    ASSERT_FALSE (defaults.isEmpty());

    // One default is taken out and one foreign folder is added, so the reset has to do both: bring
    // back what is missing and drop what does not belong. Merely adding the missing defaults to
    // the end would fail the comparison, which also checks their order.
    probe.removeRow (0);
    component.addSearchPath (makeFolder ("added"));
    ASSERT_NE (component.getSearchPaths(), defaults);

    probe.click (probe.resetPathsButton());
    EXPECT_EQ (component.getSearchPaths(), defaults);
    EXPECT_EQ (probe.pathList().getModel()->getNumRows(), defaults.size());
}

//==============================================================================
TEST_F (MainComponentTest, PathRowsAreStripedSelectedAndEmptyPastTheEnd)
{
    listFolders ({ "a", "b", "c" });
    auto* model = probe.pathList().getModel();
    ASSERT_NE (model, nullptr);

    // JUCE may ask the model to paint rows past the end of the list to fill the box. With three
    // folders, rows 3, 4, 5 and 7 must get their background without a folder being looked up. Even
    // rows are 0xff333333 and odd ones 0xff2a2a2a; a selected row is 0xff4444aa whatever its
    // number, as rows 1, 2 and 5 show.
    struct Row
    {
        int number;
        bool selected;
        juce::uint32 colour;
        bool hasText;
    };

    // clang-format off
    const std::vector<Row> rows {
        { 0, false, 0xff333333, true },
        { 1, false, 0xff2a2a2a, true },
        { 2, false, 0xff333333, true },
        { 1, true,  0xff4444aa, true },
        { 2, true,  0xff4444aa, true },
        { 3, false, 0xff2a2a2a, false },
        { 4, false, 0xff333333, false },
        { 7, false, 0xff2a2a2a, false },
        { 5, true,  0xff4444aa, false },
    };
    // clang-format on

    for (auto& row : rows)
    {
        juce::Image image (juce::Image::ARGB, 300, 24, true);

        {
            // The graphics context lives only in this inner block, so the drawing is finished
            // before the pixels are read below.
            juce::Graphics g (image);
            model->paintListBoxItem (row.number, g, image.getWidth(), image.getHeight(), row.selected);
        }

        // The two points are near opposite corners of the 300 x 24 image, 2 pixels in from the
        // edges and so outside the text's inset of 6. They show that the background fills the
        // whole row and not just the part behind the text.
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (row.colour)) << "row " << row.number;
        EXPECT_EQ (image.getPixelAt (297, 21), juce::Colour (row.colour)) << "row " << row.number;

        int textPixels = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                textPixels += isTextPixel (image.getPixelAt (x, y), juce::Colour (row.colour)) ? 1 : 0;

        EXPECT_EQ (textPixels > 0, row.hasText) << "row " << row.number;
    }
}

TEST_F (MainComponentTest, LongPathIsInsetBySixAndEndsInAnEllipsis)
{
    // Capitals reach the full cap height, so a glyph cut off at the right would show at the
    // top; an ellipsis sits on the baseline.
    listFolders ({ juce::String::repeatedString ("W", 60), "short" });
    auto* model = probe.pathList().getModel();

    constexpr int height = 24;

    struct Extent
    {
        // Starts as an empty extent, with left beyond any pixel and right at -1, so the first text
        // pixel sets all four values. If no text is found, left stays huge and the checks for a
        // left edge of at most 8 fail instead of passing by chance.
        int left = std::numeric_limits<int>::max(), right = -1, top = height, bottom = -1;
    };

    const auto paintRow = [&] (int row, int rowWidth)
    {
        // Each call gets a new, fully transparent image of the width asked for, so nothing painted
        // for another width can be taken for text.
        juce::Image image (juce::Image::ARGB, rowWidth, height, true);
        juce::Graphics g (image);
        model->paintListBoxItem (row, g, rowWidth, height, false);
        return image;
    };

    const auto textExtent = [&] (const juce::Image& image, int fromX, int toX)
    {
        // Row 0 is an even row, row 1 an odd one.
        const auto rowColour = image.getPixelAt (0, 0);
        // The background was read from the corner pixel, which lies left of the inset and so holds
        // no text. The end of the range in x is exclusive, as the caller's all.right + 1 takes
        // into account.
        Extent e;

        for (int y = 0; y < height; ++y)
            for (int x = fromX; x < toX; ++x)
                if (isTextPixel (image.getPixelAt (x, y), rowColour))
                {
                    e.left = std::min (e.left, x);
                    e.right = std::max (e.right, x);
                    e.top = std::min (e.top, y);
                    e.bottom = std::max (e.bottom, y);
                }

        return e;
    };

    // How close the shortened text comes to the right edge depends on how the letters fall, so
    // a range of widths is tried: the right inset must hold for every one of them.
    int closestToRightInset = std::numeric_limits<int>::max();

    for (int width = 200; width <= 260; ++width)
    {
        const auto row = paintRow (0, width);
        const auto all = textExtent (row, 0, width);

        EXPECT_GE (all.left, 6) << width;
        EXPECT_LE (all.left, 8) << width;
        // Pixels count from 0, so an inset of 6 keeps the last 6 columns free: at a width of 200
        // these are 194 to 199, and the last text pixel may be at 193, which is 200 - 7. On the
        // left the ink may begin up to 2 pixels after the inset, as a glyph need not fill its cell
        // from the edge.
        EXPECT_LE (all.right, width - 7) << width;
        closestToRightInset = std::min (closestToRightInset, width - 7 - all.right);

        const auto tail = textExtent (row, all.right - 2, all.right + 1);
        // Looks at the last three columns of the text only. If the whole text spans y 6 to 17, its
        // middle is 11, so these columns may hold no ink above y 12. Dots on the baseline meet
        // that; a capital cut off at the edge would reach up to the top.
        EXPECT_GT (tail.top, (all.top + all.bottom) / 2)
            << width << ": the row should end in dots, not a cut-off letter";
    }

    // The checks in the loop would also pass if the text were shortened far too early. At least
    // one of the 61 widths must therefore bring the text within 2 pixels of where the inset
    // begins.
    EXPECT_LE (closestToRightInset, 2) << "the shortened text should run up to the inset";

    // A path that fits starts at the same inset and is not shortened.
    constexpr int wideRow = 1500;
    const auto shortRow = paintRow (1, wideRow);
    const auto shortExtent = textExtent (shortRow, 0, wideRow);
    EXPECT_GE (shortExtent.left, 6);
    EXPECT_LE (shortExtent.left, 8);
    // The row is 1500 wide, and text that had been shortened to fit would run nearly to the right
    // edge. Ending more than 100 pixels before it shows that the path was drawn as it is.
    EXPECT_LT (shortExtent.right, wideRow - 100);
}

//==============================================================================
TEST_F (MainComponentTest, ScanWithNoFoldersOnlyLogsThatAndChangesNothingElse)
{
    probe.keepOnlyFolders ({});
    ASSERT_TRUE (component.getSearchPaths().isEmpty());

    // The button is pressed twice to show that the refusal leaves no state behind: the second
    // press must be answered just like the first, with one more line in the log. The time at the
    // start of a line changes from run to run, so only the bracket and the message are compared.
    for (int presses = 1; presses <= 2; ++presses)
    {
        probe.click (probe.scanButton());

        const auto lines = probe.logLines();
        ASSERT_EQ (lines.size(), presses);

        for (auto& line : lines)
        {
            EXPECT_TRUE (line.startsWith ("[")) << line;
            EXPECT_TRUE (line.endsWith ("] No search paths configured. Add directories first.")) << line;
        }

        EXPECT_EQ (probe.buttonStates(), MainComponentProbe::idleButtons());
        EXPECT_EQ (probe.status(), "Click 'Scan Plugins' to begin");
        EXPECT_EQ (probe.count(), "In the cache: 0");
        EXPECT_EQ (probe.paintedProgress(), 0.0);
    }

    EXPECT_FALSE (data.getDataFolder().exists()) << "no scan may have started";
}

//==============================================================================
TEST (MainComponentLog, LineIsStampedWithTheTwentyFourHourTime)
{
    // Hours stand without a leading zero, while minutes and seconds take two digits: 9, 5, 7 gives
    // "[9:05:07]" and midnight gives "[0:00:00]". The line feed is part of the formatted line. The
    // function is static, so no component and no data folder are needed here.
    struct Case
    {
        int hours, minutes, seconds;
        const char* expected;
    };

    const std::vector<Case> cases{
        { 9, 5, 7, "[9:05:07] Scanned: /a/b.so\n" },   { 14, 30, 0, "[14:30:00] Scanned: /a/b.so\n" },
        { 0, 0, 0, "[0:00:00] Scanned: /a/b.so\n" },   { 23, 59, 59, "[23:59:59] Scanned: /a/b.so\n" },
        { 12, 0, 9, "[12:00:09] Scanned: /a/b.so\n" },
    };

    for (auto& c : cases)
    {
        // JUCE counts months from 0, so the 2 is March. The final argument says that the hours are
        // local time, and that is also how they are printed, so the expected texts do not depend
        // on the machine's time zone.
        const juce::Time when (2024, 2, 14, c.hours, c.minutes, c.seconds, 0, true);
        EXPECT_EQ (MainComponent::formatLogLine (when, "Scanned: /a/b.so"), juce::String (c.expected));
    }
}

TEST_F (MainComponentTest, LogLinesGoToTheEndWhereverTheUserScrolledOrSelected)
{
    const auto before = juce::Time::getCurrentTime();
    component.appendLog ("first");
    // The line takes its own time from the clock somewhere between these two readings. If the
    // second changes meanwhile, the line matches one of the two and not the other, so either is
    // accepted.
    const auto after = juce::Time::getCurrentTime();

    auto& log = probe.log();
    const auto text = log.getText();
    EXPECT_TRUE (text == MainComponent::formatLogLine (before, "first") ||
                 text == MainComponent::formatLogLine (after, "first"))
        << text;

    // Enough lines to scroll, so that the view can be away from the end.
    for (int i = 0; i < 40; ++i)
        component.appendLog ("filler " + juce::String (i));

    // Without a scroll bar the view would be at its start and its end at once, and the checks for
    // the end below would prove nothing.
    ASSERT_TRUE (log.isScrollBarShown());
    EXPECT_EQ (log.getViewPosition(), log.getMaximumViewPosition());

    // The user scrolls to the top and clicks there, then scrolls back and drags over lines.
    log.setViewPosition (0);
    log.mouseDown (MainComponentProbe::mouseEventAt (log, { 20.0f, 10.0f }));
    component.appendLog ("second");
    EXPECT_EQ (log.getViewPosition(), log.getMaximumViewPosition()) << "the new line is in view";

    log.setViewPosition (0);
    log.mouseDown (MainComponentProbe::mouseEventAt (log, { 20.0f, 10.0f }));
    log.mouseDrag (MainComponentProbe::mouseEventAt (log, { 20.0f, 60.0f }));
    // The drag goes from y 10 to y 60 and must really have selected something, or the next line
    // would be added under the same conditions as the one before.
    ASSERT_FALSE (log.getSelectedLines().isEmpty());
    component.appendLog ("third");
    EXPECT_EQ (log.getViewPosition(), log.getMaximumViewPosition());

    const auto messages = probe.logMessages();
    // One "first", forty fillers and the two later lines make 43, so the fillers take indices 1 to
    // 40 and "second" and "third" follow at 41 and 42. A line inserted at the click or in place of
    // the selection would change the count or these positions.
    ASSERT_EQ (messages.size(), 43);
    EXPECT_EQ (messages[0], "first");
    EXPECT_EQ (messages[41], "second");
    EXPECT_EQ (messages[42], "third");
    EXPECT_TRUE (log.getText().endsWith ("] third\n"));

    // A line wider than the log wraps instead of running off to the right.
    log.clear();
    component.appendLog (juce::String::repeatedString ("word ", 200));
    EXPECT_GT (log.getNumRowsOf (0), 4);
    EXPECT_GT (log.getTextHeight(), 4 * (int)log.getFont().getHeight());

    // The space at which a row is wrapped stays at its end and may hang over the edge without
    // being seen, so it is trimmed before measuring.
    for (auto& row : log.getRowsOf (0))
        EXPECT_LE (log.getFont().getStringWidthFloat (row.trimEnd()), (float)log.getWrapWidth()) << row;
}

//==============================================================================
// The window locks the data folder only while it scans. Another process that holds it (a
// command-line scan) shows itself by its progress file, also to a window that was idle when it
// started: the window says what that scan loads and how far it is, refuses to scan meanwhile
// without asking the user to close anything, and is back to idle once the folder is free. A
// progress file that nobody holds the folder for is what a killed scan left: it goes.
TEST_F (MainComponentTest, FollowsAnotherScanOfTheDataFolderAndRefusesToScanMeanwhile)
{
    EXPECT_EQ (probe.status(), MainComponent::idleStatus);
    EXPECT_FALSE (data.getDataFolder().exists()) << "an idle window creates nothing";

    const auto progressFile = data.getDataFolder().getChildFile (DataFileNames::scanProgress);
    const auto marker = data.getDataFolder().getChildFile (DataFileNames::loadingMarker);

    // The lock comes before the files: a window that finds a progress file while nobody holds the
    // folder takes it for a leftover and deletes it, as the end of this test shows. Holding the
    // lock in this same process is enough for the window to treat the folder as taken.
    ScanLock otherScan;
    ASSERT_EQ (otherScan.tryToAcquire(), ScanLock::Result::acquired);
    ASSERT_TRUE (writeScanProgress (progressFile, { 12, 196 }));
    ASSERT_TRUE (writeLoadingMarker (marker, { "/usr/lib/vst/Slow.so", "/usr/lib/vst3/Other.vst3" }));

    const juce::String following = "Another scan is running: loading Slow.so and 1 other, 12 of 196 files done";
    // The window finds out by itself while messages are being pumped; nothing calls it. The text
    // is put together from both files: 12 and 196 come from the progress, and the marker's two
    // paths become the first one's file name and "1 other".
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return probe.status() == following; }, 5000)) << probe.status();

    MainComponent second;
    MainComponentProbe secondProbe { second };
    // No messages are pumped between making this window and reading its status, so the constructor
    // itself must have looked at the folder already.
    EXPECT_EQ (secondProbe.status(), following);

    // A folder is needed in the list, since otherwise the click would end at the message about
    // missing search paths and never come to the question of the other scan.
    listFolders ({ "plugins" });
    probe.click (probe.scanButton());
    EXPECT_EQ (probe.status(), following);
    EXPECT_TRUE (probe.logLines().joinIntoString ("\n").endsWith ("] Another scan is running; scan again once it has finished."))
        << probe.logLines().joinIntoString ("\n");
    EXPECT_EQ (probe.buttonStates(), MainComponentProbe::idleButtons());

    // The line follows the other scan as it goes.
    ASSERT_TRUE (writeScanProgress (progressFile, { 13, 196 }));
    // An empty list of files means that nothing is loading at the moment, so the part of the text
    // about loading must go and the bare count remain.
    ASSERT_TRUE (writeLoadingMarker (marker, {}));
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return probe.status() == "Another scan is running: 13 of 196 files done"; }, 5000))
        << probe.status();

    // The other scan ends as a scan does: its progress file goes before its lock.
    clearLoadingMarker (marker);
    progressFile.deleteFile();
    // Were the lock released before the progress file was deleted, a window could see the file
    // without an owner in between and handle it as stale.
    otherScan.release();

    for (auto* waiting : { &probe, &secondProbe })
        EXPECT_TRUE (qvtest::pumpUntil ([waiting] { return waiting->status() == MainComponent::idleStatus; }, 5000))
            << waiting->status();

    // A killed scan's progress file: nobody holds the folder, so it is stale and goes.
    ASSERT_TRUE (writeScanProgress (progressFile, { 1, 5 }));
    EXPECT_TRUE (qvtest::pumpUntil ([&] { return ! progressFile.exists(); }, 5000));
    EXPECT_EQ (probe.status(), MainComponent::idleStatus);
}

// Does not use the fixture, which would provide the very data folder that has to be absent here.
TEST (MainComponentWithoutDataFolder, SaysWhyAndScansNothing)
{
    qvtest::TemporaryFolder folders;
    const auto pluginFolder = folders.getFile().getChildFile ("plugins");
    ASSERT_TRUE (pluginFolder.createDirectory());

    qvtest::ScopedEnvironmentVariable home ("HOME", std::nullopt);
    // With HOME unset and only a relative path for the configuration folder, neither variable
    // gives an absolute place for the data. Both have to be set up before the component is made,
    // since its status is checked straight after construction.
    qvtest::ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", juce::String ("relative/config"));

    MainComponent component;
    MainComponentProbe probe { component };
    EXPECT_EQ (probe.status(), describeMissingDataFolder());
    EXPECT_TRUE (probe.status().startsWith ("ERROR: Cannot find the data folder: ")) << probe.status();

    probe.keepOnlyFolders ({});
    component.addSearchPath (pluginFolder);
    probe.click (probe.scanButton());
    EXPECT_EQ (probe.status(), describeMissingDataFolder());
    EXPECT_EQ (probe.buttonStates(), MainComponentProbe::idleButtons());
    // A real folder was in the list, so the scan was refused for want of a data folder and not of
    // something to scan. The recursive search counts the "plugins" folder alone: one entry means
    // that nothing was written beneath it or beside it.
    EXPECT_EQ (folders.getFile().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1);
}
