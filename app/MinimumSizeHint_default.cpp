/*
 * Does nothing, leaving the window and its constrainer untouched.
 */
#include "app/MinimumSizeHint.h"

void renewMinimumSizeHint (juce::ResizableWindow&) {}
