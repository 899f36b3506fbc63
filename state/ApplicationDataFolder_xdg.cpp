#include "state/ApplicationDataFolder.h"

#include "state/EnvironmentValue.h"

#include <optional>
#include <utility>

namespace
{
    /** The variable that decides the folder, in the XDG rules' order: the first that names an
        absolute folder (the rules ignore any other value). Unset when neither does.
    */
    std::optional<std::pair<const char*, EnvironmentValue>> findDecidingVariable()
    {
        for (const auto* name : { "XDG_CONFIG_HOME", "HOME" })
            if (auto value = readEnvironmentValue (name); value.isSet && value.text.startsWithChar ('/'))
                return std::pair (name, value);

        return std::nullopt;
    }
} // namespace

juce::File getApplicationDataFolder()
{
    // Read here rather than through JUCE, which looks in ~/.config/user-dirs.dirs and, with
    // HOME unset, falls back to the password database: a scanner started without HOME (by a
    // service manager, or `env -i`) would then write to a home folder nobody gave it.
    const auto deciding = findDecidingVariable();

    // A folder whose name is not UTF-8 cannot be named by a juce::String, and HOME's .config
    // in place of XDG_CONFIG_HOME would keep the user's data where they did not ask for it.
    if (! deciding || ! deciding->second.isUtf8)
        return {};

    const juce::File folder (deciding->second.text);
    return juce::String (deciding->first) == "HOME" ? folder.getChildFile (".config") : folder;
}

juce::String describeMissingApplicationDataFolder()
{
    if (const auto deciding = findDecidingVariable(); deciding && ! deciding->second.isUtf8)
        return juce::String (deciding->first) + " names a folder whose name is not UTF-8 (" + deciding->second.text +
               ")";

    return "neither XDG_CONFIG_HOME nor HOME names an absolute folder";
}
