#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The plug-in formats a scan walks, as the user chose them: the label "Formats:" and a toggle
    per format offered, in the order given. At least one format stays chosen: a click that would
    untick the last one leaves it ticked and calls onLastKept instead of onChange.
*/
class FormatChoice final : public juce::Component
{
public:
    /** One toggle for each name, all of them unticked until setChosenNames. */
    explicit FormatChoice (const juce::StringArray& offeredNames);
    ~FormatChoice() override = default;

    /** The names of the formats offered, in their order. */
    const juce::StringArray& getOfferedNames() const noexcept { return offered; }

    /** The names of the ticked formats, in the order offered. */
    juce::StringArray getChosenNames() const;

    /** Ticks the offered formats among the names and unticks the others; calls nothing. */
    void setChosenNames (const juce::StringArray& names);

    /** The user ticked or unticked a format; given the names chosen before. */
    std::function<void (const juce::StringArray& chosenBefore)> onChange;

    /** The user tried to untick the only format ticked, which stays ticked. */
    std::function<void()> onLastKept;

    /** The width at which the label and every toggle show their whole texts. */
    int getPreferredWidth() const;

    /** The toggle of the format of this name, or nullptr. */
    juce::ToggleButton* getToggle (const juce::String& name) const;

    void resized() override;

private:
    int getToggleWidth (const juce::ToggleButton& toggle) const;

    const juce::StringArray offered;
    juce::Label label{ {}, "Formats:" };
    std::vector<std::unique_ptr<juce::ToggleButton>> toggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FormatChoice)
};
