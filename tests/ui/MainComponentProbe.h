#pragma once

#include "../support/TestSupport.h"

#include "ui/FormatChoice.h"
#include "ui/LogView.h"
#include "ui/MainComponent.h"
#include "ui/PluginTable.h"

#include <memory>

namespace qvtest
{
    /** Reaches the controls of a MainComponent through its children, which it adds in a fixed
        order, and works them as a user would: clicks go through the buttons' own click path.
    */
    class MainComponentProbe final
    {
    public:
        explicit MainComponentProbe (MainComponent& c) : component (c) {}

        juce::Label& titleLabel() { return child<juce::Label> (0); }
        juce::ListBox& pathList() { return child<juce::ListBox> (1); }
        juce::TextButton& addPathButton() { return child<juce::TextButton> (2); }
        juce::TextButton& removePathButton() { return child<juce::TextButton> (3); }
        juce::TextButton& resetPathsButton() { return child<juce::TextButton> (4); }
        juce::TextButton& scanButton() { return child<juce::TextButton> (5); }
        juce::TextButton& stopButton() { return child<juce::TextButton> (6); }
        juce::Label& countLabel() { return child<juce::Label> (7); }
        juce::Label& statusLabel() { return child<juce::Label> (8); }
        juce::ProgressBar& progressBar() { return child<juce::ProgressBar> (9); }
        /** The tabs "Log" and "Plug-ins", where the log once stood alone. */
        juce::TabbedComponent& views() { return child<juce::TabbedComponent> (10); }
        /** The bar between the folder list's part and the tabs. */
        SplitBar& splitBar() { return child<SplitBar> (11); }
        juce::TextButton& skipButton() { return child<juce::TextButton> (12); }
        /** "Undo", which names the change it takes back. */
        juce::TextButton& undoButton() { return child<juce::TextButton> (13); }
        /** The toggles of the formats to scan, beside the heading. */
        FormatChoice& formatChoice() { return child<FormatChoice> (14); }

        /** Ticks or unticks the format's toggle as a click does. */
        void clickFormat (const juce::String& name)
        {
            auto* toggle = formatChoice().getToggle (name);

            if (toggle == nullptr)
            {
                ADD_FAILURE() << "no toggle for " << name;
                return;
            }

            click (*toggle);
        }

        LogView& log() { return tabContent<LogView> (0); }
        PluginTable& pluginTable() { return tabContent<PluginTable> (1); }

        /** The table's shown rows as "name | status" texts, in display order. */
        juce::StringArray tableRows()
        {
            juce::StringArray texts;

            for (auto& row : pluginTable().getRows().getShown())
                texts.add (row->name + " | " + row->status);

            return texts;
        }

        /** Selects the shown rows of the file, and only them. */
        void selectFile (const juce::String& file)
        {
            const auto& shown = pluginTable().getRows().getShown();
            juce::SparseSet<int> rows;

            for (int i = 0; i < (int) shown.size(); ++i)
                if (shown[(size_t) i]->file == file)
                    rows.addRange ({ i, i + 1 });

            pluginTable().getTable().setSelectedRows (rows);
        }

        juce::String status() { return statusLabel().getText(); }
        juce::String count() { return countLabel().getText(); }

        /** The log's lines, without their line feeds. */
        juce::StringArray logLines()
        {
            juce::StringArray lines;
            lines.addLines (log().getText());

            if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
                lines.remove (lines.size() - 1);

            return lines;
        }

        /** The log lines without their "[time] " stamps. */
        juce::StringArray logMessages()
        {
            juce::StringArray messages;

            for (auto& line : logLines())
                messages.add (line.fromFirstOccurrenceOf ("] ", false, false));

            return messages;
        }

        /** Enablement of "Scan Plugins", "Stop", "Add Path...", "Remove Selected", "Reset to Defaults". */
        std::vector<bool> buttonStates()
        {
            return { scanButton().isEnabled(), stopButton().isEnabled(), addPathButton().isEnabled(),
                     removePathButton().isEnabled(), resetPathsButton().isEnabled() };
        }

        static std::vector<bool> idleButtons() { return { true, false, true, true, true }; }
        static std::vector<bool> scanningButtons() { return { false, true, false, false, false }; }

        /** Clicks a button the way a press does (a disabled button ignores it) and returns once
            the click has been handled.
        */
        void click (juce::Button& button)
        {
            button.triggerClick();
            runPostedMessages();
        }

        /** Runs a button's click handler right now, as the button does when the mouse is released
            over it, so that a test sees the state it leaves before any later message runs.
            A disabled button is not pressed.
        */
        void press (juce::Button& button)
        {
            if (button.isEnabled() && button.onClick != nullptr)
                button.onClick();
        }

        /** A mouse event at a position in a component, as the main mouse would deliver it. */
        static juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position,
                                              juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(),
                     position,
                     modifiers,
                     juce::MouseInputSource::defaultPressure,
                     juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation,
                     juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY,
                     &target,
                     &target,
                     now,
                     position,
                     now,
                     1,
                     false };
        }

        /** Drags the split bar by the distance with the mouse, from its middle, and lets go. */
        void dragSplitBar (int distance)
        {
            auto& bar = splitBar();
            const auto start = bar.getLocalBounds().getCentre().toFloat();
            const auto now = juce::Time::getCurrentTime();
            const auto at = [&] (juce::Point<float> position)
            {
                return juce::MouseEvent{ juce::Desktop::getInstance().getMainMouseSource(),
                                         position,
                                         juce::ModifierKeys::leftButtonModifier,
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation,
                                         juce::MouseInputSource::defaultRotation,
                                         juce::MouseInputSource::defaultTiltX,
                                         juce::MouseInputSource::defaultTiltY,
                                         &bar,
                                         &bar,
                                         now,
                                         start,
                                         now,
                                         1,
                                         false };
            };

            // Half-way first: the bar moves under the mouse, and the distance still counts from where the drag began.
            const auto middle = start.translated (0.0f, (float)(distance / 2));
            const auto end = start.translated (0.0f, (float)distance);
            bar.mouseDown (at (start));
            bar.mouseDrag (at (middle));
            bar.mouseDrag (at (end));
            bar.mouseUp (at (end));
        }

        /** Runs the message loop until everything posted so far has run. */
        static void runPostedMessages()
        {
            auto done = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([done] { *done = true; });
            pumpUntil ([done] { return done->load(); }, 5000);
        }

        /** Selects a row and presses "Remove Selected". */
        void removeRow (int row)
        {
            pathList().selectRow (row);
            click (removePathButton());
        }

        /** Removes every listed folder that is not among the wanted ones, through the list and
            its button, so that a scan searches only folders a test made.
        */
        void keepOnlyFolders (const juce::StringArray& wanted)
        {
            for (int row = 0; row < component.getSearchPaths().size();)
            {
                if (wanted.contains (component.getSearchPaths()[row]))
                    ++row;
                else
                    removeRow (row);
            }
        }

        /** What the progress bar paints: -1 when it is unreadable, else 0 when its left end shows
            only the track, 1 when its right end is filled, and 0.5 for anything in between.
        */
        double paintedProgress()
        {
            auto& bar = progressBar();
            const auto shot = bar.createComponentSnapshot (bar.getLocalBounds(), false);

            if (! shot.isValid() || bar.getWidth() < 60)
                return -1.0;

            const auto fill = bar.findColour (juce::ProgressBar::foregroundColourId);
            const auto track = bar.findColour (juce::ProgressBar::backgroundColourId);
            const int y = bar.getHeight() / 2;
            const auto left = shot.getPixelAt (20, y);
            const auto right = shot.getPixelAt (bar.getWidth() - 20, y);

            if (right == fill)
                return 1.0;

            if (left == track)
                return 0.0;

            return 0.5;
        }

    private:
        template <typename ComponentType> ComponentType& tabContent (int index)
        {
            auto* c = dynamic_cast<ComponentType*> (views().getTabContentComponent (index));

            if (c == nullptr)
            {
                ADD_FAILURE() << "tab " << index << " does not hold the expected view";
                std::abort();
            }

            return *c;
        }

        template <typename ComponentType> ComponentType& child (int index)
        {
            auto* c = dynamic_cast<ComponentType*> (component.getChildComponent (index));

            if (c == nullptr)
            {
                ADD_FAILURE() << "child " << index << " is not of the expected type";
                std::abort();
            }

            return *c;
        }

        MainComponent& component;
    };
} // namespace qvtest
