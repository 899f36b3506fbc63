// The list of the scanner's formats: their names are what the log, the cache and the scan
// child's --format option say, and a scan walks them in this order.
#include "../support/TestSupport.h"

#include "scanning/ScannerFormat.h"

// The formats scanned by default come first, so that a scan walks them as it always did; a
// format that must be chosen (LV2 on Linux) comes after them.
TEST (ScannerFormats, AreVstThenVst3ThenThoseThatMustBeChosen)
{
    juce::StringArray names;

    for (const auto& format : createScannerFormats())
    {
        if (names.size() >= 2)
            EXPECT_FALSE (format->isScannedByDefault()) << format->getName();

        names.add (format->getName());
    }

    ASSERT_GE (names.size(), 2);
    EXPECT_EQ (juce::StringArray (names.begin(), 2), juce::StringArray ("VST", "VST3"));
}

// The child is told a format by name, and a format manager's JUCE format is matched to its
// scanner format by name: a JUCE format made by a scanner format must carry that name.
TEST (ScannerFormats, AreFoundByTheNameOfTheirJuceFormats)
{
    const auto formats = createScannerFormats();

    for (const auto& format : formats)
    {
        SCOPED_TRACE (format->getName());
        EXPECT_EQ (findScannerFormat (formats, format->createJuceFormat()->getName()), format.get());
    }

    EXPECT_EQ (findScannerFormat (formats, "vst3"), nullptr);
    EXPECT_EQ (findScannerFormat (formats, "lv2"), nullptr);
    EXPECT_EQ (findScannerFormat (formats, ""), nullptr);
}
