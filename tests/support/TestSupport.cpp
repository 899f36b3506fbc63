/*
 * Helpers the tests share: waiting on a condition while the message loop turns, changing the
 * environment or the disk for the length of a scope, and reading and copying files. The scoped
 * objects act in their constructor and undo it in their destructor, so two that touch the same
 * variable must end in reverse order for the first value to come back.
 */
#include "TestSupport.h"
#include "Environment.h"

#include <cstdlib>

namespace qvtest
{
    bool pumpUntil (const std::function<bool()>& predicate, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! predicate())
        {
            // Asks once more when the time is up, so a condition that comes true at the last
            // moment still counts.
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return predicate();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return true;
    }

    // Only the pointer is kept in name, so the caller's string must outlive this object.
    ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, std::optional<juce::String> value)
        : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = juce::String::fromUTF8 (old);

        if (value.has_value())
            setEnvironmentVariable (name, *value);
        else
            unsetEnvironmentVariable (name);
    }

    ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            setEnvironmentVariable (name, *previous);
        else
            unsetEnvironmentVariable (name);
    }

    TemporaryFolder::TemporaryFolder()
        : folder (juce::File::createTempFile ("qvtest"))
    {
        folder.createDirectory();
    }

    TemporaryFolder::~TemporaryFolder()
    {
        // Links are not followed, so what a link in the folder points at stays.
        folder.deleteRecursively (false);
    }

    juce::MemoryBlock readBytes (const juce::File& file)
    {
        // A file that cannot be read gives an empty block, the same as an empty file.
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    std::string bytesOf (const juce::File& file)
    {
        const auto block = readBytes (file);
        return { static_cast<const char*> (block.getData()), block.getSize() };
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
