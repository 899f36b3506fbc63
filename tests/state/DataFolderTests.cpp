/*
 * Checks where state files go and which default plug-in folders are dropped from the search. The
 * data folder is built from XDG_CONFIG_HOME, or else from HOME, and is an empty File when neither
 * is absolute; getDataFile adds a name to it. Both work out paths without creating anything on
 * disk. The tests change environment variables through scoped objects, so a lookup has to happen
 * while those are alive.
 */
#include "StateTestHelpers.h"

#include "scanning/DefaultSearchPaths.h"
#include "state/DataFolder.h"

using statetest::ScopedEnvironmentVariable;

TEST (DataFolder, LiesUnderXdgConfigHomeAndCreatesNothing)
{
    qvtest::TemporaryDataFolder data;

    const auto folder = getDataFolder();
    EXPECT_EQ (folder.getFullPathName(), data.getConfigHome().getFullPathName() + "/QV/Host");
    EXPECT_EQ (getDataFolder(), folder);
    EXPECT_FALSE (data.getConfigHome().getChildFile ("QV").exists());

    const struct
    {
        const char* name;
        const char* expected;
    } files[] = {
        { DataFileNames::pluginCache, "scannedplugins.xml" },
        { DataFileNames::excludeList, "Plugin-Exclude-List.txt" },
        { DataFileNames::loadingMarker, "PluginScanner-Loading.txt" },
        { DataFileNames::fileTracker, "scan-file-tracker.json" },
    };

    for (const auto& file : files)
    {
        EXPECT_EQ (getDataFile (file.name), folder.getChildFile (file.expected));
        EXPECT_FALSE (getDataFile (file.name).exists());
    }

    EXPECT_EQ (data.getConfigHome().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
}

// Unset, empty and relative values of XDG_CONFIG_HOME all count as absent; a relative one would
// make the folder depend on the working directory.
TEST (DataFolder, FallsBackToTheConfigFolderInHomeWithoutAnAbsoluteXdgConfigHome)
{
    qvtest::TemporaryDataFolder data;
    // Read after TemporaryDataFolder is set up; the last check needs this home to have no .config
    // folder.
    const auto home = juce::File (juce::String (std::getenv ("HOME")));
    const auto expected = home.getChildFile (".config/QV/Host");

    const std::optional<std::string> values[] = { std::nullopt, std::string(), std::string ("relative/config") };

    for (const auto& value : values)
    {
        SCOPED_TRACE (value.value_or ("(unset)"));
        ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", value);
        EXPECT_EQ (getDataFolder(), expected);
    }

    EXPECT_FALSE (home.getChildFile (".config").exists());
}

TEST (DataFolder, IsNoneWithoutAnAbsoluteHomeOrXdgConfigHome)
{
    qvtest::TemporaryDataFolder data;
    const std::optional<std::string> homes[] = { std::nullopt, std::string(), std::string ("relative/home") };

    for (const auto& value : homes)
    {
        SCOPED_TRACE (value.value_or ("(unset)"));
        ScopedEnvironmentVariable home ("HOME", value);
        // Has to be unset as well, since an absolute XDG_CONFIG_HOME gives a folder without any
        // help from HOME.
        ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ (getDataFolder(), juce::File());
        // With no folder the file must be empty too; the bare name must not turn into a path of
        // its own.
        EXPECT_EQ (getDataFile (DataFileNames::pluginCache), juce::File());
    }
}

// The Cakewalk folder goes in any letter case, but its subfolder stays. The AppData folder goes
// for any user, and so does a path under /Users/, though in that exact case. Folders in home are
// matched by whole names: /home/ann/.vst goes while /home/anna/.vst3 stays. A home of / counts as
// none, since otherwise each absolute path would lie under it.
TEST (DefaultSearchPaths, DropUnwantedAndPerUserFolders)
{
    const juce::String home ("/home/ann");

    const struct
    {
        const char* path;
        bool kept;
    } cases[] = {
        { "C:\\Program Files\\Cakewalk\\Vstplugins", false },
        { "c:\\program files\\cakewalk\\vstplugins", false },
        { "C:\\Program Files\\Cakewalk\\Vstplugins\\More", true },
        { "C:\\Users\\Ann\\AppData\\Local\\Programs\\Common\\VST3", false },
        { "C:\\USERS\\BOB\\APPDATA\\LOCAL\\PROGRAMS\\COMMON\\VST3", false },
        { "C:\\Program Files\\Common Files\\VST3", true },
        { "/Users/ann/Library/Audio/Plug-Ins/VST3", false },
        { "/users/ann/vst", true },
        { "/Library/Audio/Plug-Ins/VST3", true },
        { "/home/ann", false },
        { "/home/ann/.vst3", false },
        { "/home/ann/.vst", false },
        { "/home/anna/.vst3", true },
        { "/home/Ann/.vst3", true },
        { "/usr/lib/vst3", true },
    };

    juce::StringArray paths, expected;

    for (const auto& c : cases)
    {
        paths.add (c.path);

        if (c.kept)
            expected.add (c.path);
    }

    EXPECT_EQ (filterDefaultSearchPaths (paths, home), expected);
    EXPECT_EQ (filterDefaultSearchPaths (paths, home + "/"), expected);

    // Without a usable home folder only the textual removals apply.
    for (const auto* noHome : { "", "/" })
        EXPECT_EQ (filterDefaultSearchPaths ({ "/home/ann/.vst3", "/Users/ann/x" }, noHome),
                   juce::StringArray ("/home/ann/.vst3"));
}
