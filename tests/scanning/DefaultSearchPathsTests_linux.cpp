// The default search folders as a Linux user meets them: the real environment variables, the
// real machine-wide folders of this system, and the test's temporary home folder.
#include "../support/TestSupport.h"

#include "scanning/DefaultSearchPaths.h"

using qvtest::ScopedEnvironmentVariable;

namespace
{
    juce::StringArray usrFolders (const juce::String& kind)
    {
        return { "/usr/lib/" + kind, "/usr/local/lib/" + kind };
    }

    /** The /usr/lib64 folder of one kind where this system has it (Fedora, openSUSE). */
    juce::StringArray lib64Folder (const juce::String& kind)
    {
        const juce::File folder ("/usr/lib64/" + kind);
        return folder.isDirectory() ? juce::StringArray (folder.getFullPathName()) : juce::StringArray();
    }

    juce::StringArray concatenated (std::initializer_list<juce::StringArray> parts)
    {
        juce::StringArray all;

        for (const auto& part : parts)
            all.addArray (part);

        return all;
    }
} // namespace

TEST (DefaultSearchPaths, FollowVstPathAndLxvstPathOrTheMachineWideFolders)
{
    qvtest::TemporaryDataFolder data;
    qvtest::TemporaryFolder scratch;
    const auto home = juce::String (std::getenv ("HOME"));

    const auto real = scratch.getFile().getChildFile ("real");
    const auto link = scratch.getFile().getChildFile ("link");
    ASSERT_TRUE (real.createDirectory());
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    // The per-user folders of other hosts are there, and still not listed unless named.
    for (auto* perUser : { ".vst", ".lxvst", ".vst3" })
        ASSERT_TRUE (juce::File (home).getChildFile (perUser).createDirectory());

    const auto lib64 = concatenated ({ lib64Folder ("vst"), lib64Folder ("lxvst") });
    const auto vst3 = concatenated ({ usrFolders ("vst3"), lib64Folder ("vst3") });
    const auto defaults = concatenated ({ usrFolders ("vst"), usrFolders ("lxvst"), lib64, vst3 });

    const struct
    {
        const char* name;
        std::optional<std::string> vstPath, lxvstPath;
        juce::StringArray expected;
    } cases[] = {
        { "both unset", std::nullopt, std::nullopt, defaults },
        // An empty variable, or one without a single absolute folder, names nothing: reading it
        // as "no folders" would hide every plug-in of the machine behind a stray export.
        { "both empty", "", "", defaults },
        { "nothing usable", "::", "relative/lxvst:", defaults },

        // Each variable replaces its own machine-wide folders only. Folders the user names are
        // kept inside the home folder too; a folder both lists name is listed once, where it
        // first appears, and the same folder in other letter case counts as another folder.
        { "VST_PATH into the home folder",
          (home + "/my-vst:/opt/vst:/usr/local/lib/vst3:/opt/VST:/opt/vst/").toStdString(), std::nullopt,
          concatenated ({ { home + "/my-vst", "/opt/vst", "/usr/local/lib/vst3", "/opt/VST" },
                          usrFolders ("lxvst"),
                          lib64,
                          { "/usr/lib/vst3" },
                          lib64Folder ("vst3") }) },
        { "LXVST_PATH into the home folder", std::nullopt,
          "~/.lxvst:relative:/opt/lxvst::" + home.toStdString() + "/.lxvst",
          concatenated ({ usrFolders ("vst"), { home + "/.lxvst", "/opt/lxvst" }, lib64, vst3 }) },
        { "both set", "/opt/vst:/opt/shared", "/opt/shared:/opt/lxvst",
          concatenated ({ { "/opt/vst", "/opt/shared", "/opt/lxvst" }, lib64, vst3 }) },

        // A link to a folder already listed would have every plug-in in it scanned twice.
        { "a link to a listed folder", (real.getFullPathName() + ":" + link.getFullPathName()).toStdString(),
          link.getFullPathName().toStdString(), concatenated ({ { real.getFullPathName() }, lib64, vst3 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedEnvironmentVariable vstPath ("VST_PATH", c.vstPath);
        ScopedEnvironmentVariable lxvstPath ("LXVST_PATH", c.lxvstPath);
        EXPECT_EQ (getDefaultSearchPaths(), c.expected);
    }
}
