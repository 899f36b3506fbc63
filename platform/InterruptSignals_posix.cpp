#include "platform/InterruptSignals.h"

#include <atomic>
#include <iterator>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
    constexpr int caughtSignals[] { SIGINT, SIGTERM, SIGHUP };

    // Everything the handler touches: lock-free atomics and plain buffers filled before the
    // handlers go in, so that it stays within what is async-signal-safe.
    std::atomic<int> firstSignal { 0 };
    char pathToDelete[4096];
    char message[1024];
    size_t messageLength = 0;

    struct sigaction previousActions[std::size (caughtSignals)];
    bool installed[std::size (caughtSignals)];
    struct sigaction previousPipeAction;
    std::atomic<bool> instanceExists { false };

    static_assert (std::atomic<int>::is_always_lock_free);

    void handleSignal (int signalNumber)
    {
        int expected = 0;

        if (firstSignal.compare_exchange_strong (expected, signalNumber))
            return;

        // The file being loaded at this moment did nothing wrong: the user cut it short.
        if (pathToDelete[0] != 0)
            ::unlink (pathToDelete);

        [[maybe_unused]] const auto ignored = ::write (STDERR_FILENO, message, messageLength);
        ::_exit (128 + signalNumber);
    }

    void copyInto (char* buffer, size_t size, const juce::String& text, size_t* length = nullptr)
    {
        const auto bytes = text.getNumBytesAsUTF8();
        const auto fits = bytes < size;

        // A path cut short would name another file, so one that does not fit is not deleted.
        std::memcpy (buffer, text.toRawUTF8(), fits ? bytes : 0);
        buffer[fits ? bytes : 0] = 0;

        if (length != nullptr)
            *length = fits ? bytes : 0;
    }
}

InterruptSignals::InterruptSignals (const juce::File& fileToDeleteOnForcedExit, const juce::String& forcedExitMessage)
{
    [[maybe_unused]] const bool wasAlone = ! instanceExists.exchange (true);
    jassert (wasAlone);

    firstSignal.store (0);
    copyInto (pathToDelete, sizeof (pathToDelete),
              fileToDeleteOnForcedExit == juce::File() ? juce::String() : fileToDeleteOnForcedExit.getFullPathName());
    copyInto (message, sizeof (message), forcedExitMessage, &messageLength);

    struct sigaction action {};
    action.sa_handler = handleSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);

    for (size_t i = 0; i < std::size (caughtSignals); ++i)
    {
        const auto signalNumber = caughtSignals[i];
        installed[i] = false;

        if (::sigaction (signalNumber, nullptr, &previousActions[i]) != 0)
            continue;

        if (signalNumber != SIGTERM && previousActions[i].sa_handler == SIG_IGN)
            continue;

        installed[i] = ::sigaction (signalNumber, &action, nullptr) == 0;
    }

    // Children set every signal back to its default before they start, so this stays ours.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    ::sigaction (SIGPIPE, &ignore, &previousPipeAction);
}

InterruptSignals::~InterruptSignals()
{
    ::sigaction (SIGPIPE, &previousPipeAction, nullptr);

    for (size_t i = 0; i < std::size (caughtSignals); ++i)
        if (installed[i])
            ::sigaction (caughtSignals[i], &previousActions[i], nullptr);

    instanceExists.store (false);
}

bool InterruptSignals::wasInterrupted() const noexcept
{
    return firstSignal.load() != 0;
}

int InterruptSignals::getExitCode() const noexcept
{
    const auto signalNumber = firstSignal.load();
    return signalNumber != 0 ? 128 + signalNumber : 0;
}

int InterruptSignals::getLostOutputExitCode() noexcept
{
    return 128 + SIGPIPE;
}
