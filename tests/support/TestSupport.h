#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace qvtest
{
    /** Runs the message loop until the predicate holds or the time is up.
        Returns the predicate's last answer.
    */
    bool pumpUntil (const std::function<bool()>& predicate, int timeoutMs);

    /** A temporary folder, deleted with the object. */
    class TemporaryFolder final
    {
    public:
        TemporaryFolder();
        ~TemporaryFolder();

        const juce::File& getFile() const noexcept { return folder; }

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
    };

    /** Points the data folder (XDG_CONFIG_HOME) and HOME at fresh temporary folders for the
        object's lifetime, so nothing a test does touches the real home folder. Child
        processes inherit both.
    */
    class TemporaryDataFolder final
    {
    public:
        TemporaryDataFolder();
        ~TemporaryDataFolder();

        /** The configuration folder standing in for ~/.config. */
        const juce::File& getConfigHome() const noexcept { return configHome; }

        /** Where the scanner keeps its files: <config home>/QV/Host. */
        juce::File getDataFolder() const { return configHome.getChildFile ("QV").getChildFile ("Host"); }

    private:
        TemporaryFolder root;
        juce::File configHome, home;
        juce::String previousConfigHome, previousHome;
        bool hadConfigHome = false, hadHome = false;

        JUCE_DECLARE_NON_COPYABLE (TemporaryDataFolder)
    };

    /** Sets (or, given no value, unsets) an environment variable for the object's lifetime,
        and puts back what was there before. Child processes started meanwhile inherit it.
    */
    class ScopedEnvironmentVariable final
    {
    public:
        ScopedEnvironmentVariable (const char* variableName, std::optional<juce::String> value);
        ~ScopedEnvironmentVariable();

    private:
        const char* name;
        std::optional<juce::String> previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
    };

    /** Reads a whole file as bytes. */
    juce::MemoryBlock readBytes (const juce::File& file);

    /** The same as a string of raw bytes, for contents compared byte for byte. */
    std::string bytesOf (const juce::File& file);

    /** The scanner executable built with the tests. */
    juce::File getScannerExecutable();
}

namespace qvtest
{
    /** Copies a fixture plug-in (file or bundle folder) into a folder, under its own name or
        the given one. Returns the copy.
    */
    juce::File copyFixture (const juce::String& fixturePath, const juce::File& folder, const juce::String& newName = {});
}

/** Readable values in failure messages. */
namespace juce
{
    inline void PrintTo (const StringArray& array, std::ostream* os)
    {
        *os << "{";

        for (int i = 0; i < array.size(); ++i)
            *os << (i > 0 ? ", \"" : " \"") << array[i] << "\"";

        *os << " }";
    }

    inline void PrintTo (const File& file, std::ostream* os)
    {
        *os << file.getFullPathName();
    }
}
