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
