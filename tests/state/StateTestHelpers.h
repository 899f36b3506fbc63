#pragma once

#include "tests/support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace statetest
{
    using qvtest::ScopedEnvironmentVariable;
    using qvtest::bytesOf;

    /** Collects the messages passed to a LogFunction. */
    struct LogRecorder
    {
        juce::StringArray messages;

        auto function()
        {
            return [this] (const juce::String& message) { messages.add (message); };
        }
    };


    /** Writes raw bytes to a file, creating its folder. */
    inline void writeBytes (const juce::File& file, const std::string& bytes)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
    }

    /** The text as UTF-16 little-endian with a byte-order mark. */
    inline std::string utf16WithByteOrderMark (const juce::String& text)
    {
        std::string bytes ("\xff\xfe");

        for (auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
        {
            bytes += (char) (*unit & 0xff);
            bytes += (char) (*unit >> 8);
        }

        return bytes;
    }

    /** Makes a folder that is not empty, so nothing can quietly replace it with a file. */
    inline void makeBlockingFolder (const juce::File& where)
    {
        where.getChildFile ("keep").create();
    }
}


#include <csignal>
#include <sys/resource.h>

namespace statetest
{
    /** Limits the size of files this process writes, so that a write fails for real (root is
        not stopped by permissions). Writes past the limit fail with EFBIG instead of raising
        SIGXFSZ.
    */
    class ScopedFileSizeLimit final
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t maxBytes)
        {
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            ::getrlimit (RLIMIT_FSIZE, &previous);
            auto limited = previous;
            limited.rlim_cur = maxBytes;
            ::setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            ::setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedFileSizeLimit)
    };

    /** The names of everything in a folder, sorted. */
    inline juce::StringArray listFolder (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                        juce::File::FollowSymlinks::no))
            names.add (child.getFileName());

        names.sort (false);
        return names;
    }
}
