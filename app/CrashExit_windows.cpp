#include "app/CrashExit.h"

#include "platform/WindowsApi_windows.h"

#include <cstdlib>

namespace
{
    LONG WINAPI exitWithExceptionCode (EXCEPTION_POINTERS* exception)
    {
        // An access violation ends the process with 0xC0000005, as Windows itself would end
        // it once the error-reporting dialog is closed; nothing of ours runs any more.
        ::TerminateProcess (::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
        return EXCEPTION_EXECUTE_HANDLER;
    }
} // namespace

void installCrashExit()
{
    // No "has stopped working" box, no box for a missing disk or file; inherited by whatever
    // the plug-in starts.
    ::SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    // The error mode alone does not keep every system from starting a debugger (Wine starts
    // winedbg, which waits on a dialog): an unhandled exception ends the process here first.
    ::SetUnhandledExceptionFilter (exitWithExceptionCode);

    // abort() and failed assertions in a window program would show a message box.
    ::_set_error_mode (_OUT_TO_STDERR);
}
