#include "platform/InterruptSignals.h"

#include "platform/WriteFully_windows.h"

#include <atomic>
#include <string>

namespace
{
    // Exit codes as shells on other systems report these requests: Ctrl-C and Ctrl-Break as
    // an interrupt, a console that goes away (closed, log-off, shutdown) as a hang-up.
    constexpr int interruptExitCode = 130;
    constexpr int hangUpExitCode = 129;

    // Windows gives a console close, a log-off or a shutdown about five seconds after the
    // handler is called, and ends the process as soon as the handler returns. Most of that
    // time goes to the scan to stop on its own; what is left is for the forced exit.
    constexpr DWORD consoleGoneGraceMs = 4000;

    // Filled before the handler goes in and never changed while it is in, so the handler's
    // thread reads them without a lock.
    std::atomic<int> firstRequest{ 0 };
    std::wstring pathToDelete;
    std::string message;
    std::atomic<bool> instanceExists{ false };

    [[noreturn]] void exitAtOnce (int exitCode)
    {
        // The file being loaded at this moment did nothing wrong: the user cut it short.
        if (! pathToDelete.empty())
            ::DeleteFileW (pathToDelete.c_str());

        writeFully (::GetStdHandle (STD_ERROR_HANDLE), message.data(), message.size());

        // Nothing of ours runs after this: no destructors, no DLL clean-up that a plug-in
        // could hang. The children go with our job handles.
        ::TerminateProcess (::GetCurrentProcess(), static_cast<UINT> (exitCode));
        ::ExitProcess (static_cast<UINT> (exitCode));
    }

    BOOL WINAPI handleConsoleControl (DWORD controlType)
    {
        const bool isInterrupt = controlType == CTRL_C_EVENT || controlType == CTRL_BREAK_EVENT;
        const int exitCode = isInterrupt ? interruptExitCode : hangUpExitCode;

        int expected = 0;

        if (firstRequest.compare_exchange_strong (expected, exitCode))
        {
            if (isInterrupt)
                return TRUE;

            // The process ends when this returns; until then, the scan stops as it would
            // after Ctrl-C and the program exits on its own.
            ::Sleep (consoleGoneGraceMs);
        }

        exitAtOnce (exitCode);
    }
} // namespace

InterruptSignals::InterruptSignals (const juce::File& fileToDeleteOnForcedExit, const juce::String& forcedExitMessage)
{
    [[maybe_unused]] const bool wasAlone = ! instanceExists.exchange (true);
    jassert (wasAlone);

    firstRequest.store (0);
    pathToDelete = fileToDeleteOnForcedExit == juce::File()
                       ? std::wstring()
                       : std::wstring (fileToDeleteOnForcedExit.getFullPathName().toWideCharPointer());
    message = forcedExitMessage.toStdString();

    // A process started with Ctrl-C ignored (as CREATE_NEW_PROCESS_GROUP starts it) keeps
    // it ignored: the system does not call handlers for it then.
    ::SetConsoleCtrlHandler (handleConsoleControl, TRUE);
}

InterruptSignals::~InterruptSignals()
{
    ::SetConsoleCtrlHandler (handleConsoleControl, FALSE);
    instanceExists.store (false);
}

bool InterruptSignals::wasInterrupted() const noexcept
{
    return firstRequest.load() != 0;
}

int InterruptSignals::getExitCode() const noexcept
{
    return firstRequest.load();
}

int InterruptSignals::getLostOutputExitCode() noexcept
{
    // Windows has no SIGPIPE: an output that went away is a scan that could not go on.
    return 1;
}
