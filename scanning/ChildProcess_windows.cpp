#include "scanning/ChildProcess.h"

#include "platform/UniqueHandle_windows.h"
#include "scanning/ChildProcessOutput.h"

#include <atomic>
#include <string>
#include <vector>

namespace
{
    /** Appends one argument as CommandLineToArgvW (and the C runtime) will split it again:
        quoted when it is empty or holds white space or a quote; inside the quotes, a quote
        is escaped with a backslash, and so are the backslashes right before a quote or
        before the closing quote. Every other backslash stays as it is, so "C:\a b\" comes
        back whole.
    */
    void appendQuotedArgument (std::wstring& commandLine, const std::wstring& argument)
    {
        if (! argument.empty() && argument.find_first_of (L" \t\n\v\"") == std::wstring::npos)
        {
            commandLine += argument;
            return;
        }

        commandLine += L'"';

        for (size_t i = 0;; ++i)
        {
            size_t backslashes = 0;

            while (i < argument.size() && argument[i] == L'\\')
            {
                ++backslashes;
                ++i;
            }

            if (i == argument.size())
            {
                commandLine.append (backslashes * 2, L'\\');
                break;
            }

            if (argument[i] == L'"')
                commandLine.append (backslashes * 2 + 1, L'\\');
            else
                commandLine.append (backslashes, L'\\');

            commandLine += argument[i];
        }

        commandLine += L'"';
    }

    std::wstring toWide (const juce::String& text)
    {
        return std::wstring (text.toWideCharPointer());
    }

    std::wstring buildCommandLine (const juce::StringArray& arguments)
    {
        // The program's own name is split by simpler rules: everything up to the next quote,
        // with no escapes. A Windows path cannot hold a quote, so quoting it is enough.
        std::wstring commandLine = L"\"" + toWide (arguments[0]) + L"\"";

        for (int i = 1; i < arguments.size(); ++i)
        {
            commandLine += L' ';
            appendQuotedArgument (commandLine, toWide (arguments[i]));
        }

        return commandLine;
    }

    /** The pipe the child writes to. Neither end is inheritable when made: the write end
        becomes so only right before the one CreateProcessW that hands it on (see
        makeInheritable), so no process started meanwhile by anything else in this process (a
        plug-in scanned in it, say) can take a copy that would keep the pipe open.
    */
    bool makePipe (UniqueHandle& readEnd, UniqueHandle& writeEnd)
    {
        HANDLE read = nullptr, write = nullptr;

        if (! ::CreatePipe (&read, &write, nullptr, 0))
            return false;

        readEnd.reset (read);
        writeEnd.reset (write);
        return true;
    }

    /** Not inheritable either, until makeInheritable. */
    UniqueHandle openNullInput()
    {
        return UniqueHandle (::CreateFileW (L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    /** The handle list of CreateProcessW takes only inheritable handles. Ours become so here,
        right before the call, and are closed right after it.
    */
    bool makeInheritable (std::initializer_list<HANDLE> handles)
    {
        for (auto handle : handles)
            if (! ::SetHandleInformation (handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
                return false;

        return true;
    }

    /** A job that kills whatever is in it when its last handle closes: at the end of the
        call, or when this process dies in any way.
    */
    UniqueHandle makeKillOnCloseJob()
    {
        UniqueHandle job (::CreateJobObjectW (nullptr, nullptr));

        if (! job.isValid())
            return {};

        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;

        if (! ::SetInformationJobObject (job.get(), JobObjectExtendedLimitInformation, &info, sizeof (info)))
            return {};

        return job;
    }

    /** The attribute list that limits what the child inherits to the handles named here. */
    class InheritedHandleList final
    {
    public:
        explicit InheritedHandleList (std::vector<HANDLE> handlesToPass) : handles (std::move (handlesToPass))
        {
            SIZE_T size = 0;
            ::InitializeProcThreadAttributeList (nullptr, 1, 0, &size);
            storage.resize (size);

            auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (storage.data());

            if (! ::InitializeProcThreadAttributeList (list, 1, 0, &size))
                return;

            initialised = true;

            // The list refers to the handle array, which therefore lives as long as it does.
            if (::UpdateProcThreadAttribute (list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                             handles.size() * sizeof (HANDLE), nullptr, nullptr))
                attributes = list;
        }

        ~InheritedHandleList()
        {
            if (initialised)
                ::DeleteProcThreadAttributeList (reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (storage.data()));
        }

        /** Null when the list could not be made. */
        LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept { return attributes; }

    private:
        std::vector<HANDLE> handles;
        std::vector<unsigned char> storage;
        bool initialised = false;
        LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;

        JUCE_DECLARE_NON_COPYABLE (InheritedHandleList)
    };

    /** Drains the pipe on a thread of its own until every write end is closed, or until it
        is told to stop.
    */
    class PipeReader final
    {
    public:
        PipeReader (HANDLE readHandle, const ChildProcessLimits& limits) : readEnd (readHandle), output (limits) {}

        bool start()
        {
            thread.reset (::CreateThread (nullptr, 0, &PipeReader::threadEntry, this, 0, nullptr));
            return thread.isValid();
        }

        /** Gives the reader up to graceMs to see the end of the pipe, then breaks off its read. */
        void finish (int graceMs)
        {
            if (! thread.isValid())
                return;

            if (::WaitForSingleObject (thread.get(), static_cast<DWORD> (juce::jmax (0, graceMs))) == WAIT_OBJECT_0)
                return;

            // Some process outside our job holds a write end. A cancel that comes while the
            // reader is between two reads is lost, so it is repeated until the thread ends;
            // the flag keeps it from starting another read.
            stopRequested.store (true);

            do
                ::CancelSynchronousIo (thread.get());
            while (::WaitForSingleObject (thread.get(), 10) == WAIT_TIMEOUT);
        }

        void takeOutput (ChildProcessResult& result) { output.finish (result); }

    private:
        static DWORD WINAPI threadEntry (void* reader)
        {
            static_cast<PipeReader*> (reader)->run();
            return 0;
        }

        void run()
        {
            std::vector<char> buffer (64 * 1024);

            while (! stopRequested.load())
            {
                DWORD numRead = 0;

                // Fails once every write end is closed (ERROR_BROKEN_PIPE) or the read is
                // cancelled. A success with no bytes is a zero-length write, not the end.
                if (! ::ReadFile (readEnd, buffer.data(), static_cast<DWORD> (buffer.size()), &numRead, nullptr))
                    break;

                output.append (buffer.data(), numRead);
            }
        }

        HANDLE readEnd;
        ChildProcessOutput output;
        std::atomic<bool> stopRequested{ false };
        UniqueHandle thread;

        JUCE_DECLARE_NON_COPYABLE (PipeReader)
    };

    enum class WaitResult
    {
        ended,
        timedOut,
        cancelled,
        failed
    };

    WaitResult waitForEnd (HANDLE process, int timeoutMs, const std::atomic<bool>* cancel)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        for (;;)
        {
            auto remaining = (int)(deadline - juce::Time::getMillisecondCounterHiRes());

            // A cancellation is only seen between waits.
            if (cancel != nullptr)
                remaining = juce::jmin (remaining, ChildProcessLimits::cancelPollIntervalMs);

            const auto waited = ::WaitForSingleObject (process, static_cast<DWORD> (juce::jmax (0, remaining)));

            if (waited == WAIT_OBJECT_0)
                return WaitResult::ended;

            // A wait that fails cannot tell when the child ends: it is ended now, and the
            // plug-in is not to blame.
            if (waited != WAIT_TIMEOUT)
                return WaitResult::failed;

            if (cancel != nullptr && cancel->load())
                return WaitResult::cancelled;

            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                return WaitResult::timedOut;
        }
    }

    /** The code a child killed at the limit or on cancel ends with. */
    constexpr UINT forcedExitCode = 1;
} // namespace

ChildProcessResult runChildProcess (const juce::StringArray& arguments, const ChildProcessLimits& limits)
{
    ChildProcessResult result;

    if (arguments.isEmpty())
        return result;

    UniqueHandle readEnd, writeEnd;
    auto nullInput = openNullInput();
    auto job = makeKillOnCloseJob();

    if (! nullInput.isValid() || ! job.isValid() || ! makePipe (readEnd, writeEnd))
        return result;

    const InheritedHandleList inherited ({ writeEnd.get(), nullInput.get() });

    if (inherited.get() == nullptr)
        return result;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof (startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullInput.get();
    startup.StartupInfo.hStdOutput = writeEnd.get();
    startup.StartupInfo.hStdError = writeEnd.get();
    startup.lpAttributeList = inherited.get();

    // CreateProcessW may write into the command line, so it gets a copy of its own.
    auto commandLine = buildCommandLine (arguments);
    PROCESS_INFORMATION info{};

    // Suspended until it is in the job, so nothing it starts can escape the job. No console
    // of its own (a scan must not flash windows) and none of ours, so a Ctrl-C meant for us
    // does not reach it: we end it ourselves.
    const auto created = makeInheritable ({ writeEnd.get(), nullInput.get() })
                      && ::CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                           CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                                               EXTENDED_STARTUPINFO_PRESENT,
                                           nullptr, nullptr, &startup.StartupInfo, &info);

    // The pipe must report its end as soon as the child's copy is gone.
    writeEnd.reset();
    nullInput.reset();

    if (! created)
        return result;

    const UniqueHandle process (info.hProcess);
    const UniqueHandle mainThread (info.hThread);

    // A scanner started inside a job that forbids nested ones (only before Windows 8) still
    // scans: the child is then ended on its own, without what it started.
    if (! ::AssignProcessToJobObject (job.get(), process.get()))
        job.reset();

    const auto endChild = [&]
    {
        if (job.isValid())
            ::TerminateJobObject (job.get(), forcedExitCode);
        else
            ::TerminateProcess (process.get(), forcedExitCode);
    };

    PipeReader reader (readEnd.get(), limits);

    if (::ResumeThread (mainThread.get()) == (DWORD)-1 || ! reader.start())
    {
        endChild();
        ::WaitForSingleObject (process.get(), INFINITE);
        reader.finish (0);
        return result;
    }

    const auto waitResult = waitForEnd (process.get(), limits.timeoutMs, limits.cancel.get());

    // Ended whether or not the child ended in time: whatever it started goes with it, so no
    // helper outlives the scan or keeps the pipe open for the drain grace. Ending a process
    // that has exited already leaves its own exit code in place.
    endChild();
    ::WaitForSingleObject (process.get(), INFINITE);

    reader.finish (limits.drainGraceMs);

    if (waitResult != WaitResult::ended)
    {
        result.outcome = waitResult == WaitResult::cancelled ? ChildProcessResult::Outcome::cancelled
                       : waitResult == WaitResult::failed    ? ChildProcessResult::Outcome::failedToWait
                                                             : ChildProcessResult::Outcome::timedOut;
        return result;
    }

    // Windows has no signals: a crash ends the process with the exception's code (an access
    // violation with 0xC0000005), which reads as a negative number, as crash codes are shown.
    // Without its code the child's end is unknown, and must not pass for a clean exit.
    DWORD exitCode = 0;

    if (! ::GetExitCodeProcess (process.get(), &exitCode) || exitCode == STILL_ACTIVE)
    {
        result.outcome = ChildProcessResult::Outcome::failedToWait;
        return result;
    }

    reader.takeOutput (result);

    result.outcome = ChildProcessResult::Outcome::exited;
    result.exitCode = static_cast<int> (static_cast<juce::int32> (exitCode));
    return result;
}

ChildProcessResult runScanChild (const juce::StringArray& arguments, const ChildProcessLimits& limits)
{
    // No fork: every scan child is started as a program.
    return runChildProcess (arguments, limits);
}
