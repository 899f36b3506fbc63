/*
 * Always true, so isDisplayAvailable() rests on JUCE's primary display alone here.
 */
#include "app/DisplayName.h"

bool isDisplayNamed()
{
    return true;
}
