/*
 * Launches programs with CreateProcessW and follows them through their process handles, and
 * reaches other processes by id. Both ways of running a program go through start(), which builds
 * the command line with makeCommandLine(); runProgram() adds output files and blocks until the
 * end, while BackgroundProgram keeps the handle for later calls. Waiting on a handle is what tells
 * a living process from an ended one, so exit codes are read after a wait. Local handles are
 * closed by the Handle type, and the one in BackgroundProgram by its destructor.
 */
#include "WindowsProcesses_windows.h"

#include "platform/WindowsApi_windows.h"
#include <tlhelp32.h>
#include <winternl.h>

#include <memory>

namespace qvtest
{
    namespace
    {
        // Win32 has two failure values: OpenProcess gives null, CreateFileW gives
        // INVALID_HANDLE_VALUE. The second is not null, so unique_ptr would pass it to CloseHandle
        // without this check.
        struct HandleCloser
        {
            void operator() (void* h) const
            {
                if (h != nullptr && h != INVALID_HANDLE_VALUE)
                    CloseHandle (h);
            }
        };

        using Handle = std::unique_ptr<void, HandleCloser>;

        /** One argument quoted by the rules CommandLineToArgvW and the C runtime read back. */
        juce::String quote (const juce::String& argument)
        {
            // An empty argument must not take this way out: it becomes "" below, as otherwise it
            // would vanish from the command line and shift the arguments after it.
            if (argument.isNotEmpty() && ! argument.containsAnyOf (" \t\n\v\""))
                return argument;

            juce::String result ("\"");
            int backslashes = 0;

            for (auto c : argument)
            {
                // A backslash is held back because its meaning depends on what follows. In a\"b
                // one is pending at the quote, so 1 * 2 + 1 = 3 are written and the result is
                // "a\\\"b"; in a\b c it stays single.
                if (c == '\\')
                {
                    ++backslashes;
                    continue;
                }

                // Backslashes in front of a quote are doubled, and the quote escaped.
                result << juce::String::repeatedString ("\\", c == '"' ? backslashes * 2 + 1 : backslashes);
                backslashes = 0;
                result << juce::String::charToString (c);
            }

            return result + juce::String::repeatedString ("\\", backslashes * 2) + "\"";
        }

        Handle openForWriting (const juce::File& file)
        {
            // The TRUE makes the handle inheritable; without it the child could not use it as its
            // standard output or error.
            SECURITY_ATTRIBUTES inherit{ sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
            return Handle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        }

        // No job object holds what the tests start: the programs make jobs of their own for
        // their children, and a process in one job cannot always be put in another.
        Handle start (const juce::StringArray& arguments, void* out, void* err)
        {
            // CreateProcessW may write into the command line it is given, so it gets a modifiable
            // copy and not the string's own storage.
            auto commandLine = makeCommandLine (arguments);
            std::wstring buffer (commandLine.toWideCharPointer());
            buffer.push_back (L'\0');

            STARTUPINFOW startup{};
            startup.cb = sizeof (startup);

            // The out handle decides for both: when it is given, err must be given too, and handle
            // inheritance is switched on in the call below. Without it the child inherits no
            // handles.
            if (out != nullptr)
            {
                startup.dwFlags = STARTF_USESTDHANDLES;
                startup.hStdInput = nullptr;
                startup.hStdOutput = out;
                startup.hStdError = err;
            }

            PROCESS_INFORMATION info{};

            // With no application name given, CreateProcessW takes the program from the first
            // token, so the first argument must name it.
            if (! CreateProcessW (nullptr, buffer.data(), nullptr, nullptr, out != nullptr, 0, nullptr, nullptr,
                                  &startup, &info))
                return {};

            CloseHandle (info.hThread);
            return Handle (info.hProcess);
        }

        // Meant for a process that has ended; one still running reports 259 (STILL_ACTIVE). The
        // cast turns 0xC0000005, unsigned 3221225477, into -1073741819.
        int exitCodeOf (void* process)
        {
            DWORD code = 0;
            GetExitCodeProcess (process, &code);
            return static_cast<int> (code);
        }

        /** The command line of another process, read from its process parameters. */
        juce::String readCommandLine (DWORD pid)
        {
            Handle process (OpenProcess (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));

            if (process == nullptr)
                return {};

            // The way to the text has several hops: the address of the PEB, the PEB itself, the
            // parameters it points to, then the characters. These addresses belong to the other
            // process, so each hop is a ReadProcessMemory, and a failure at any of them gives an
            // empty string.
            PROCESS_BASIC_INFORMATION basic{};

            if (NtQueryInformationProcess (process.get(), ProcessBasicInformation, &basic, sizeof (basic), nullptr) != 0
                || basic.PebBaseAddress == nullptr)
                return {};

            PEB peb{};
            RTL_USER_PROCESS_PARAMETERS parameters{};

            if (! ReadProcessMemory (process.get(), basic.PebBaseAddress, &peb, sizeof (peb), nullptr)
                || ! ReadProcessMemory (process.get(), peb.ProcessParameters, &parameters, sizeof (parameters), nullptr))
                return {};

            // Length counts bytes, not characters: 40 bytes make 20 wchar_t.
            std::wstring text (parameters.CommandLine.Length / sizeof (wchar_t), L'\0');

            if (! ReadProcessMemory (process.get(), parameters.CommandLine.Buffer, text.data(),
                                     parameters.CommandLine.Length, nullptr))
                return {};

            return juce::String (text.c_str());
        }
    }

    juce::String makeCommandLine (const juce::StringArray& arguments)
    {
        juce::StringArray quoted;

        for (auto& a : arguments)
            quoted.add (quote (a));

        return quoted.joinIntoString (" ");
    }

    ProgramRun runProgram (const juce::StringArray& arguments, int timeoutMs)
    {
        ProgramRun run;
        const auto outFile = juce::File::createTempFile ("out"), errFile = juce::File::createTempFile ("err");

        {
            auto out = openForWriting (outFile), err = openForWriting (errFile);
            auto process = start (arguments, out.get(), err.get());
            // The child holds inherited copies by now, so ours are not needed while it runs.
            out.reset();
            err.reset();

            if (process == nullptr)
                return run;

            run.started = true;

            // A timeout of -1 becomes INFINITE in the cast. TerminateProcess returns before the
            // process is gone, hence the second wait, limited to 5 s; the exit code is then
            // normally the 1 given here, which a program may also return itself, so timedOut is
            // what tells the cases apart.
            if (WaitForSingleObject (process.get(), static_cast<DWORD> (timeoutMs)) == WAIT_TIMEOUT)
            {
                run.timedOut = true;
                TerminateProcess (process.get(), 1);
                WaitForSingleObject (process.get(), 5000);
            }

            run.exitCode = exitCodeOf (process.get());
        }

        run.stdOut = outFile.loadFileAsString();
        run.stdErr = errFile.loadFileAsString();
        outFile.deleteFile();
        errFile.deleteFile();
        return run;
    }

    // release() hands the handle over to the raw member, which stays null when the program could
    // not be started.
    BackgroundProgram::BackgroundProgram (const juce::StringArray& arguments)
        : process (start (arguments, nullptr, nullptr).release())
    {
    }

    BackgroundProgram::~BackgroundProgram()
    {
        if (process == nullptr)
            return;

        if (isRunning())
        {
            TerminateProcess (process, 1);
            WaitForSingleObject (process, 5000);
        }

        CloseHandle (process);
    }

    bool BackgroundProgram::isRunning() const
    {
        // A wait of 0 ms only polls. Comparing the exit code with STILL_ACTIVE would mistake a
        // program that ended with 259 for a running one.
        return process != nullptr && WaitForSingleObject (process, 0) == WAIT_TIMEOUT;
    }

    bool BackgroundProgram::waitForExit (int timeoutMs, int& exitCode)
    {
        // A program that never started also gives false, and exitCode is then left untouched.
        if (process == nullptr || WaitForSingleObject (process, static_cast<DWORD> (timeoutMs)) != WAIT_OBJECT_0)
            return false;

        exitCode = exitCodeOf (process);
        return true;
    }

    juce::Array<juce::uint32> findProcessesWithCommandLine (const juce::String& text)
    {
        juce::Array<juce::uint32> found;
        Handle snapshot (CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        // Process32FirstW fails unless the size is set beforehand.
        entry.dwSize = sizeof (entry);

        // This process is left out because its own command line may contain the text too. One that
        // cannot be opened or read has an empty command line here.
        for (auto more = Process32FirstW (snapshot.get(), &entry); more; more = Process32NextW (snapshot.get(), &entry))
            if (entry.th32ProcessID != GetCurrentProcessId() && readCommandLine (entry.th32ProcessID).contains (text))
                found.add (entry.th32ProcessID);

        return found;
    }

    void terminateProcess (juce::uint32 pid)
    {
        // SYNCHRONIZE is for the wait below; the right to terminate alone does not allow it.
        Handle process (OpenProcess (PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));

        if (process != nullptr && TerminateProcess (process.get(), 1))
            WaitForSingleObject (process.get(), 5000);
    }
}
