/*
 * Reads only the environment; no connection to the display is tried.
 */
#include "app/DisplayName.h"

#include <cstdlib>

bool isDisplayNamed()
{
    const char* display = std::getenv ("DISPLAY");
    // An empty DISPLAY counts as unset; the null test must come first.
    return display != nullptr && *display != 0;
}
