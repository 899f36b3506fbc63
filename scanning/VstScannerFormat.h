#pragma once

#include "scanning/ScannerFormat.h"

/** VST 2: a plug-in is a shared library (a .so file on Linux, a .dll on Windows) that exports
    VSTPluginMain or main, loaded with its own folder as the working directory. Every folder
    is walked for it, a *.vst folder too wherever the format does not take it as a plug-in.
*/
std::unique_ptr<ScannerFormat> createVstScannerFormat();
