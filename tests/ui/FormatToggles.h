#pragma once

#include "../support/TestSupport.h"

#include "scanning/ScannerFormat.h"
#include "ui/FormatChoice.h"

namespace qvtest
{
    /** Where the toggle of the format sits in the window of this width, as the window lays out
        its choice of formats at the right of the heading's row: worked out with a FormatChoice
        of this machine's formats and fonts, with JUCE's display set to one that cannot be
        opened (a connection to a test's Xvfb would end this process when that server goes).
    */
    inline juce::Rectangle<int> formatToggleArea (const juce::String& name, int windowWidth = 900)
    {
        const ScopedEnvironmentVariable noDisplay ("DISPLAY", juce::String ("qv-no-display:0"));
        juce::StringArray offered;

        for (const auto& format : createScannerFormats())
            offered.add (format->getName());

        FormatChoice choice (offered);
        const auto width = choice.getPreferredWidth();
        choice.setBounds (windowWidth - 10 - width, 10, width, 25);

        const auto* toggle = choice.getToggle (name);
        return toggle != nullptr ? toggle->getBounds() + choice.getPosition() : juce::Rectangle<int>();
    }
} // namespace qvtest
