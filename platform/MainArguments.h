#pragma once

#include <cstring>

/** main()'s arguments, as the rest of main() is to read them: a child of the fork server gets
    its own in place of those the program was started with (see startScanForkServer). Empty
    where the entry point has none (a Windows window program: JUCE reads its command line).
*/
struct MainArguments final
{
    int argc = 0;
    const char** argv = nullptr;

    /** True when one argument after the program is this one, exactly as written. */
    bool contains (const char* argument) const
    {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp (argv[i], argument) == 0)
                return true;

        return false;
    }
};
