#pragma once

#include <juce_core/juce_core.h>

/** A plug-in's shared library opened by the system loader the way JUCE's formats open it
    (dlopen with RTLD_LOCAL | RTLD_NOW, LoadLibrary), and held open until this object is
    destroyed.

    Opening the library before the format does tells a library that the loader refuses (a
    dependency missing, a symbol unresolved) apart from a file that holds no plug-in. While
    it is held, the format's own open finds the library loaded, so the plug-in's
    initialisation runs only once.
*/
class PluginLibrary final
{
public:
    struct OpenResult
    {
        enum class Outcome
        {
            opened,      ///< loaded, and held until this object goes
            notALibrary, ///< no shared library for this machine (missing, empty, another
                         ///< format or processor): not given to the loader at all
            refused      ///< the loader failed; loaderMessage says why in its own words
        };

        Outcome outcome = Outcome::notALibrary;
        juce::String loaderMessage;
    };

    PluginLibrary() = default;
    ~PluginLibrary();

    /** Opens the library file, at most once per object. Loading runs the library's own
        initialisation code, so a plug-in can crash or hang the process right here.
    */
    OpenResult open (const juce::File& library);

private:
    void* handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLibrary)
};
