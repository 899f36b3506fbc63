#include "app/TextArguments.h"

#include "state/EscapedBytes.h"
#include "state/Utf8.h"

#include <cstring>
#include <list>
#include <string>

void replaceArgumentsThatAreNotUtf8 (int argc, const char** argv)
{
    // A list: each replacement keeps its place in memory while others are added.
    static std::list<std::string> replacements;

    for (int i = 1; i < argc; ++i)
    {
        const auto length = std::strlen (argv[i]);

        if (isValidUtf8 (argv[i], length))
            continue;

        replacements.push_back (escapeBytesThatAreNotUtf8 (argv[i], length).toStdString());
        argv[i] = replacements.back().c_str();
    }
}
