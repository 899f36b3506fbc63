#include "../support/TestSupport.h"

#include "cli/CommandLineOptions.h"

// LV2 hosting stands on lilv, which Windows builds do not have: the name is known, and the
// user is told why it is refused rather than that it is unknown.
TEST (CommandLineOptions, LV2IsRefusedOnWindowsWithTheReason)
{
    qvtest::TemporaryFolder work;

    for (auto* list : { "LV2", "VST,LV2", "LV2,VST3" })
    {
        const auto options = CommandLineOptions::parse (juce::StringArray { "--formats", list }, work.getFile());
        EXPECT_EQ (options.action, CommandLineOptions::Action::usageError) << list;
        EXPECT_EQ (options.error, "LV2 is scanned on Linux only") << list;
    }
}
