#pragma once

#include <juce_core/juce_core.h>

/** A plug-in's shared library loaded by the system loader the way JUCE's formats load it
    (dlopen with RTLD_LOCAL | RTLD_NOW, LoadLibrary), and kept loaded until the process ends.

    Loading the library before the format does tells a library that the loader refuses (a
    dependency missing, a symbol unresolved) apart from a file that holds no plug-in. The
    format's own load then finds the library loaded, so the plug-in's initialisation runs
    only once; and when the format is done and unloads it, the code stays where it is, for
    the threads a plug-in leaves running (a logger, a licence check) and for its exit
    handlers, as in a host that keeps the plug-in loaded.
*/
class PluginLibrary final
{
public:
    struct OpenResult
    {
        enum class Outcome
        {
            opened,      ///< loaded, and kept loaded until the process ends
            notALibrary, ///< no shared library for this machine (missing, empty, another
                         ///< format or processor): not given to the loader, or refused by it
                         ///< although its header could not be read to say so
            refused      ///< the loader failed; loaderMessage says why in its own words
        };

        Outcome outcome = Outcome::notALibrary;
        juce::String loaderMessage;
    };

    /** Loads the library file, which no unload can take out of the process again: not the
        format's, nor the plug-in's own. Loading runs the library's own initialisation code,
        so a plug-in can crash or hang the process right here.
    */
    static OpenResult openUntilExit (const juce::File& library);

    PluginLibrary() = delete;
};
