#pragma once

#include "platform/MainArguments.h"

#include <memory>
#include <string>
#include <vector>

/** Starts the fork server, which forks each scan child from a process that is still as it was
    at the top of main(): starting one costs a fork of a small process, not an exec, the dynamic
    loader and the static initialisers.

    Call at the very top of main(), before JUCE and before any thread, with main()'s arguments
    and whether this run may scan (false for a scan child and other runs that start none). In
    this process it returns at once with the same arguments, the server running beside it. It
    also returns in each child the server forks, with the child's own arguments (the scan
    child's switch among them), so that main() goes on with them exactly as a scan child started
    as a program would. Where the system has no fork (Windows), or when not wanted, it does
    nothing but return the arguments.

    The server loads no plug-in, starts no thread, initialises no JUCE and holds no descriptor but
    its channel to this process (and /dev/null as its standard streams); it ends when this
    process ends, however it ends.
*/
MainArguments startScanForkServer (MainArguments arguments, bool wanted);

/** A scan child that the fork server forked, seen from the scanner. The server alone can wait
    for it, so its end and its wait status come from the server, and it is signalled through
    the server, which keeps it from being reaped (and its number from being taken) until then.
*/
class ForkedScanChild final
{
public:
    enum class StartOutcome
    {
        forked,       ///< the child runs
        failed,       ///< the server could not fork it (the system refused a process)
        noServer      ///< no server to ask: none was wanted, it could not start or it is gone
    };

    /** Asks the server for a child with these arguments (the program first, which must be this
        one), inputFd as its standard input and outputFd as its standard output and error (both
        POSIX descriptors, which the caller keeps and may close once this returns).
    */
    static StartOutcome start (const std::vector<std::string>& arguments, int inputFd, int outputFd,
                               std::unique_ptr<ForkedScanChild>& child);

    ~ForkedScanChild();

    /** A POSIX descriptor that turns readable when the server has something to say of the
        child (its end, or that the server is gone): then call readReport().
    */
    int getReportDescriptor() const noexcept { return channel; }

    enum class Report { none, ended, lost };

    /** Reads what the server said, without waiting: `ended` once the child has ended and its
        wait status is known, `lost` when the server is gone (its end will never be told).
    */
    Report readReport();

    /** Asks the child to end (SIGTERM), as a reaper is asked to end what it started. */
    void askToEnd();

    /** Kills the child's process group and the child; the server then reports the end. */
    void kill();

    /** The child's wait status once readReport() said `ended`. */
    int getStatus() const noexcept { return status; }

    int getPid() const noexcept { return pid; }

private:
    ForkedScanChild (int channelFd, int childPid) : channel (channelFd), pid (childPid) {}

    ForkedScanChild (const ForkedScanChild&) = delete;
    ForkedScanChild& operator= (const ForkedScanChild&) = delete;

    bool send (char what);

    int channel = -1;
    int pid = 0;
    int status = 0;
};

/** Why the fork server can no longer be used (it could not start, or it is gone), once: the
    first call after that happened gets the text, every other call gets an empty one. Empty
    too when no server was ever wanted.
*/
std::string takeScanForkServerNotice();
