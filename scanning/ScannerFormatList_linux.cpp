/*
 * Builds the list of formats for Linux, in the order a scan walks them, and reports no format as
 * left out here.
 */
#include "scanning/ScannerFormat.h"

#include "scanning/Lv2ScannerFormat.h"
#include "scanning/Vst3ScannerFormat.h"
#include "scanning/VstScannerFormat.h"

ScannerFormats createScannerFormats()
{
    ScannerFormats formats;
    formats.push_back (createVstScannerFormat());
    formats.push_back (createVst3ScannerFormat());
    formats.push_back (createLv2ScannerFormat());
    return formats;
}

juce::String describeFormatNotScannedHere (const juce::String&)
{
    return {};
}
