#include "TestSupport.h"

#include <cstdlib>

namespace qvtest
{
    bool pumpUntil (const std::function<bool()>& predicate, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! predicate())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return predicate();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return true;
    }

    ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, std::optional<juce::String> value)
        : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = juce::String::fromUTF8 (old);

        if (value.has_value())
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    TemporaryFolder::TemporaryFolder()
        : folder (juce::File::createTempFile ("qvtest"))
    {
        folder.createDirectory();
    }

    TemporaryFolder::~TemporaryFolder()
    {
        folder.deleteRecursively (false);
    }

    namespace
    {
        void swapEnvironment (const char* name, const juce::String& value, juce::String& previous, bool& hadPrevious)
        {
            if (const char* old = std::getenv (name))
            {
                previous = old;
                hadPrevious = true;
            }

            ::setenv (name, value.toRawUTF8(), 1);
        }

        void restoreEnvironment (const char* name, const juce::String& previous, bool hadPrevious)
        {
            if (hadPrevious)
                ::setenv (name, previous.toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }
    }

    TemporaryDataFolder::TemporaryDataFolder()
        : configHome (root.getFile().getChildFile ("config")),
          home (root.getFile().getChildFile ("home"))
    {
        configHome.createDirectory();
        home.createDirectory();
        swapEnvironment ("XDG_CONFIG_HOME", configHome.getFullPathName(), previousConfigHome, hadConfigHome);
        swapEnvironment ("HOME", home.getFullPathName(), previousHome, hadHome);
    }

    TemporaryDataFolder::~TemporaryDataFolder()
    {
        restoreEnvironment ("HOME", previousHome, hadHome);
        restoreEnvironment ("XDG_CONFIG_HOME", previousConfigHome, hadConfigHome);
    }

    juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::File getScannerExecutable()
    {
        return juce::File (QV_SCANNER_EXECUTABLE);
    }
}

namespace qvtest
{
    juce::File copyFixture (const juce::String& fixturePath, const juce::File& folder, const juce::String& newName)
    {
        const juce::File source (fixturePath);
        const auto target = folder.getChildFile (newName.isNotEmpty() ? newName : source.getFileName());
        folder.createDirectory();

        const bool copied = source.isDirectory() ? source.copyDirectoryTo (target) : source.copyFileTo (target);
        jassert (copied);
        juce::ignoreUnused (copied);
        return target;
    }
}
