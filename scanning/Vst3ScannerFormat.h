#pragma once

#include "scanning/ScannerFormat.h"

/** VST3: a plug-in is a Name.vst3 bundle folder whose module for this machine exports
    GetPluginFactory (see Vst3Module), or on Windows a .vst3 file itself. A bundle stays one
    plug-in file to the scan: each description names the path the scan gave.
*/
std::unique_ptr<ScannerFormat> createVst3ScannerFormat();
