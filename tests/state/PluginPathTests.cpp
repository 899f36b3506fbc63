/*
 * Checks the path functions on literal text, with the rules of the system passed in, so Windows
 * and POSIX behaviour are both tested on whichever machine runs this. The first test fixes the
 * normalised form of a path. The second builds on it: two spellings are the same path when their
 * normalised forms agree under the letter case rule, and the comparison and the key must give the
 * same answer.
 */
#include "state/PluginPath.h"

#include <gtest/gtest.h>

namespace
{
    // The second member says whether letter case counts: true keeps reverb.so and Reverb.so apart,
    // false makes them one path.
    constexpr PluginPathRules posixRules{ PluginPathRules::Syntax::posix, true };
    constexpr PluginPathRules windowsRules{ PluginPathRules::Syntax::windows, false };
} // namespace

// A ".." removes the part before it, so /usr/lib/vst/x/y/../../a.so loses y, then x. At the root
// it is dropped, and on Windows \\server\share is part of the root. Text with no full root, such
// as relative/../a.so or C:relative\..\a.dll, comes back unchanged. Letter case is kept, even that
// of a drive letter.
TEST (PluginPath, NormalisesOnTheTextAlone)
{
    const struct
    {
        PluginPathRules rules;
        const char* path;
        const char* normalised;
    } cases[] = {
        { posixRules, "/usr/lib/vst3/Reverb.vst3", "/usr/lib/vst3/Reverb.vst3" },
        { posixRules, "/usr/lib/vst3/Reverb.vst3/", "/usr/lib/vst3/Reverb.vst3" },
        { posixRules, "/usr/lib/vst3/Reverb.vst3///", "/usr/lib/vst3/Reverb.vst3" },
        { posixRules, "//usr//lib/vst//a.so", "/usr/lib/vst/a.so" },
        { posixRules, "/usr/./lib/vst/./a.so", "/usr/lib/vst/a.so" },
        { posixRules, "/usr/lib/vst/../vst3/b.vst3", "/usr/lib/vst3/b.vst3" },
        { posixRules, "/usr/lib/vst/x/y/../../a.so", "/usr/lib/vst/a.so" },
        { posixRules, "/../a.so", "/a.so" },
        { posixRules, "/a/../../b.so", "/b.so" },
        { posixRules, "/", "/" },
        { posixRules, "//", "/" },
        { posixRules, "/.", "/" },
        { posixRules, "/a/..", "/" },
        { posixRules, "/a/.../b..so/.c", "/a/.../b..so/.c" },
        { posixRules, "/opt/Gr\u00fc\u00dfe/./x.so", "/opt/Gr\u00fc\u00dfe/x.so" },
        { posixRules, "/a\\b\\..\\c.so", "/a\\b\\..\\c.so" }, // a backslash is part of a POSIX name
        { posixRules, "relative/../a.so", "relative/../a.so" },
        { posixRules, "AudioUnit:Synths/aumu,abcd,Xyzw", "AudioUnit:Synths/aumu,abcd,Xyzw" },
        { posixRules, "", "" },
        { windowsRules, "C:\\Program Files\\VST3\\Reverb.vst3\\", "C:\\Program Files\\VST3\\Reverb.vst3" },
        { windowsRules, "C:/Program Files//VST3/./Reverb.vst3", "C:\\Program Files\\VST3\\Reverb.vst3" },
        { windowsRules, "c:\\VST\\x\\..\\a.dll", "c:\\VST\\a.dll" },
        { windowsRules, "C:\\..\\a.dll", "C:\\a.dll" },
        { windowsRules, "C:\\", "C:\\" },
        { windowsRules, "C:\\VST\\a.dll", "C:\\VST\\a.dll" },
        { windowsRules, "C:\\VST\\..a\\a..\\.a.dll", "C:\\VST\\..a\\a..\\.a.dll" },
        { windowsRules, "\\\\server\\share\\a.dll", "\\\\server\\share\\a.dll" },
        { windowsRules, "C:\\VST/a.dll", "C:\\VST\\a.dll" },
        { windowsRules, "\\\\server\\share\\VST\\..\\a.dll", "\\\\server\\share\\a.dll" },
        { windowsRules, "\\\\server\\share\\..\\..\\a.dll", "\\\\server\\share\\a.dll" },
        { windowsRules, "//server/share/a.dll/", "\\\\server\\share\\a.dll" },
        { windowsRules, "C:relative\\..\\a.dll", "C:relative\\..\\a.dll" },
        { windowsRules, "\\single\\a.dll", "\\single\\a.dll" },
    };

    // The path is streamed as the failure message because the cases have no names.
    for (const auto& c : cases)
        EXPECT_EQ (normalisePluginPath (juce::String::fromUTF8 (c.path), c.rules),
                   juce::String::fromUTF8 (c.normalised))
            << c.path;
}

// The pairs differ in separators, dot parts, trailing slashes or letter case. A trailing space is
// part of the name, so "/a/b.so " is another file.
TEST (PluginPath, SamePathFollowsTheSystemsLetterCase)
{
    const struct
    {
        PluginPathRules rules;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        { posixRules, "/usr/lib/vst/reverb.so", "/usr/lib/vst/reverb.so", true },
        { posixRules, "/usr/lib/vst/reverb.so", "/usr/lib/vst/Reverb.so", false },
        { posixRules, "/usr/lib/vst3/Reverb.vst3/", "/usr/lib/vst3/Reverb.vst3", true },
        { posixRules, "/usr/lib/vst/../vst/a.so", "/usr/lib//vst/./a.so", true },
        { posixRules, "/opt/\u00fcber/a.so", "/opt/\u00dcBER/A.SO", false },
        { posixRules, "/a/b.so", "/a/c.so", false },
        { posixRules, "/a/b.so", "/a/b.so ", false },
        { posixRules, "AudioUnit:x,Abcd", "AudioUnit:x,Abcd", true },
        { windowsRules, "C:\\VST\\reverb.dll", "C:\\VST\\Reverb.dll", true },
        { windowsRules, "C:\\VST\\Reverb.dll", "c:/vst/REVERB.DLL", true },
        { windowsRules, "C:\\VST3\\Reverb.vst3\\", "C:\\VST3\\Reverb.vst3", true },
        { windowsRules, "C:\\VST\\..\\VST\\a.dll", "C:\\VST\\\\.\\a.dll", true },
        { windowsRules, "\\\\Server\\Share\\a.dll", "//server/share/A.dll", true },
        { windowsRules, "C:\\VST\\a.dll", "D:\\VST\\a.dll", false },
        { windowsRules, "C:\\a\\b.dll", "C:\\a\\c.dll", false },
    };

    for (const auto& c : cases)
    {
        const auto a = juce::String::fromUTF8 (c.a), b = juce::String::fromUTF8 (c.b);
        EXPECT_EQ (isSamePluginPath (a, b, c.rules), c.same) << c.a << " / " << c.b;
        // Keys must be equal for exactly the pairs that count as the same path; otherwise a lookup
        // by key would disagree with a direct comparison.
        EXPECT_EQ (getPluginPathKey (a, c.rules) == getPluginPathKey (b, c.rules), c.same) << c.a << " / " << c.b;
    }
}
