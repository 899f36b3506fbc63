#include "scanning/ScannerFormat.h"

#include "scanning/Vst3ScannerFormat.h"
#include "scanning/VstScannerFormat.h"

ScannerFormats createScannerFormats()
{
    ScannerFormats formats;
    formats.push_back (createVstScannerFormat());
    formats.push_back (createVst3ScannerFormat());
    return formats;
}

juce::String describeFormatNotScannedHere (const juce::String& name)
{
    // LV2 is described with lilv, which the scanner is built with on Linux alone.
    return name == "LV2" ? "LV2 is scanned on Linux only" : juce::String();
}
