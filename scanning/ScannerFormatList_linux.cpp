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

juce::String describeFormatNotScannedHere (const juce::String& name)
{
    // The scan child describes a bundle, but the engine still matches cached entries to files
    // by their fileOrIdentifier, which for LV2 is the URI and not the bundle: a scan would load
    // every bundle again each time, and keep the entries of a bundle that is gone or excluded.
    return name == "LV2" ? "LV2 is not scanned yet" : juce::String();
}
