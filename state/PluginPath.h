#pragma once

#include <juce_core/juce_core.h>

/** How a system writes and compares file paths. */
struct PluginPathRules
{
    enum class Syntax
    {
        posix,  ///< '/' separates; an absolute path begins with '/'
        windows ///< '\' and '/' separate; "X:\" and "\\server\share" begin absolute paths
    };

    Syntax syntax = Syntax::posix;
    bool caseSensitive = true;
};

/** This system's rules: POSIX paths compared with their letter case on Linux and other POSIX
    systems, Windows paths compared without it on Windows.
*/
PluginPathRules getPlatformPluginPathRules();

/** The path with its redundant parts taken out, worked out on the text alone (no link is
    followed, nothing on disk is looked at): repeated separators become one, "." parts go, a
    ".." part takes the part before it away (never the root, nor a network share), and a
    trailing separator goes. Windows paths come out with '\' only.

    A text that is not an absolute path (a plug-in identifier, a relative path) is returned
    as it is.
*/
juce::String normalisePluginPath (const juce::String& path, PluginPathRules rules = getPlatformPluginPathRules());

/** A key that two paths share exactly when they name the same plug-in file for these rules:
    the normalised path, upper-cased (as String::toUpperCase does) where the system ignores
    case. For hash sets and maps of paths.
*/
juce::String getPluginPathKey (const juce::String& path, PluginPathRules rules = getPlatformPluginPathRules());

/** True when the two paths name the same plug-in file for these rules (see getPluginPathKey). */
bool isSamePluginPath (const juce::String& a, const juce::String& b,
                       PluginPathRules rules = getPlatformPluginPathRules());
