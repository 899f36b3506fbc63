#include "scanning/PluginFormatLog.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace
{
    struct DroppingLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
}

void dropPluginFormatLog()
{
    static std::once_flag once;

    std::call_once (once, []
    {
        if (juce::Logger::getCurrentLogger() != nullptr)
            return;

        // Never destroyed: JUCE keeps only a pointer, and may log until the process ends.
        static auto& logger = *new DroppingLogger();
        juce::Logger::setCurrentLogger (&logger);
    });
}
