/*
 * Reads environment variables as raw bytes and checks them before a JUCE string is built, with a
 * HOME set aside at startup held in one function-local static that later reads consult first.
 */
#include "state/EnvironmentValue.h"

#include "state/EscapedBytes.h"
#include "state/Utf8.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace
{
    /** HOME's value as the program was started with it, when setAsideHomeThatIsNotUtf8() emptied it. */
    std::optional<std::string>& homeSetAside()
    {
        static std::optional<std::string> value;
        return value;
    }

    EnvironmentValue describe (const char* value, size_t numBytes)
    {
        EnvironmentValue result;
        result.isSet = true;
        result.isUtf8 = isValidUtf8 (value, numBytes);
        result.text =
            result.isUtf8 ? juce::String::fromUTF8 (value, (int)numBytes) : escapeBytesThatAreNotUtf8 (value, numBytes);
        return result;
    }
} // namespace

EnvironmentValue readEnvironmentValue (const char* name)
{
    // Must come before getenv, which would now report the emptied HOME.
    if (std::strcmp (name, "HOME") == 0)
        if (const auto& home = homeSetAside())
            return describe (home->data(), home->size());

    if (const char* value = std::getenv (name))
        return describe (value, std::strlen (value));

    // Only an unset variable ends here; one set to nothing gives isSet true with empty text.
    return {};
}

void setAsideHomeThatIsNotUtf8()
{
    const char* home = std::getenv ("HOME");

    if (home == nullptr || isValidUtf8 (home, std::strlen (home)))
        return;

    // Copied before setenv, which may invalidate the pointer getenv returned.
    homeSetAside() = std::string (home);
    ::setenv ("HOME", "", 1);
}
