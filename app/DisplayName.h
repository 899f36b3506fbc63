#pragma once

/** Whether the environment names a display for the window (DISPLAY on Linux; on Windows the
    desktop is always there).

    Asked before JUCE: JUCE connects to ":0" when DISPLAY is unset, so a user logged in over
    SSH would get the window on the screen of whoever sits at the machine, and a machine
    running an X server there would never hear "no display".
*/
bool isDisplayNamed();
