#include "app/PluginScannerApplication.h"

START_JUCE_APPLICATION (PluginScannerApplication)
