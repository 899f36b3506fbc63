#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qvtest
{
    /** A plug-in that an installed Debian package put into one of the machine-wide folders. */
    struct PackagedPlugin
    {
        juce::String format; // "VST" or "VST3"
        juce::String path;   // a VST library (.so), or a VST3 bundle folder
        bool hasEntryPoint;  // its library exports the format's entry function
    };

    /** The plug-ins that installed packages put into the machine-wide folders, as dpkg's file
        lists name them: every VST library (.so, at any depth, folders named *.vst included)
        under /usr/lib/vst and /usr/lib/lxvst, and every VST3 bundle under /usr/lib/vst3.

        Whether a library has its format's entry point (VSTPluginMain or main for VST,
        GetPluginFactory for a VST3 bundle's module) is read from its dynamic symbols with
        binutils' nm: a plug-in with one must be described, and a library without one cannot be.

        Fails the calling test when dpkg-query or nm cannot be run.
    */
    std::vector<PackagedPlugin> findPackagedPlugins();
}
