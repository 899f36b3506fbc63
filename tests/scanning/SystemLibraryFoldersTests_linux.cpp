// Which libraries a plug-in's library needs the scanner takes for the system's own, as the
// Linux loader would find them: only those can be known to hold no plug-in entry point.
#include "../support/TestSupport.h"

#include "scanning/PluginBinary.h"

TEST (SystemLibraryFolders, OnlyWhatTheLoaderTakesFromTheSystemsFoldersIsTheSystems)
{
    qvtest::TemporaryFolder scratch;
    const auto pluginFolder = scratch.getFile().getChildFile ("plugins");
    const auto ownLibraries = scratch.getFile().getChildFile ("own");
    ASSERT_TRUE (pluginFolder.createDirectory() && ownLibraries.createDirectory());

    // A plug-in that ships a library under the name of a system one, beside itself and in a
    // folder LD_LIBRARY_PATH names.
    ASSERT_TRUE (pluginFolder.getChildFile ("libm.so.6").replaceWithText ("the plug-in's own"));
    ASSERT_TRUE (ownLibraries.getChildFile ("libstdc++.so.6").replaceWithText ("the user's own"));
    const qvtest::ScopedEnvironmentVariable libraryPath ("LD_LIBRARY_PATH", "/nowhere:" + ownLibraries.getFullPathName());

    const struct
    {
        const char* name;
        juce::StringArray runPaths;
        bool isSystems;
    } cases[] = {
        { "libc.so.6",            {},                              true },
        { "libc.so.6",            { "$ORIGIN" },                   true },
        { "libc.so.6",            { "${ORIGIN}/lib:/opt/none" },   true },
        { "libm.so.6",            {},                              true },
        { "libm.so.6",            { "$ORIGIN" },                   false },
        { "libm.so.6",            { "/opt/none", "${ORIGIN}" },    false },
        { "libstdc++.so.6",       {},                              false },
        { "libc.so.6",            { "$LIB/x" },                    false },
        { "libc.so.6",            { "lib" },                       false },
        { "QvFixtureEntry.so.1",  {},                              false },
        { "/lib/x86_64-linux-gnu/libc.so.6", {},                   false },
        { "",                     {},                              false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " with run paths " + c.runPaths.joinIntoString (" "));
        EXPECT_EQ (findsInSystemLibraryFolders (c.name, c.runPaths, pluginFolder), c.isSystems);
    }
}
