#include "platform/ScanForkServer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

// The scanner and the server talk over a socket pair of datagrams that keep their bounds
// (SOCK_SEQPACKET). A request is the child's arguments, each ending in a NUL, and three
// descriptors passed along (SCM_RIGHTS): the child's standard input, its output (stdout and
// stderr), and one end of a socket pair of the child's own. Over that pair the server says
// once that it forked the child (with its number) or why it could not, and once how it ended
// (its wait status), after it killed the child's process group and reaped it; the scanner
// asks there for SIGTERM or for the kill, and closing its end kills the child too. The server
// alone is the child's parent, so a child that has ended stays a zombie until the server
// reaps it: no signal the server sends can reach another process that took its number.

namespace
{
    enum Message : char
    {
        forkedMessage = 'F',
        failedMessage = 'X',
        endedMessage = 'E',
        terminateMessage = 'T',
        killMessage = 'K'
    };

    struct ReportMessage
    {
        char what = 0;
        std::int32_t value = 0;  ///< the pid, the errno or the wait status
    };

    /** Longer arguments than this go to a child started as a program. */
    constexpr size_t maxRequestBytes = 64 * 1024;

    constexpr int descriptorsPerRequest = 3;

    /** How long the scanner waits for the server's word that it forked a child before it takes
        the server for lost.
    */
    constexpr int serverAnswerMs = 10000;

    void closeFrom (unsigned int first)
    {
        if (::syscall (SYS_close_range, first, ~0u, 0u) != 0)
            for (int fd = (int) first; fd < 65536; ++fd)
                ::close (fd);
    }

    void emptySignalMask()
    {
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
    }

    /** Every signal back at its default, whatever the scanner's parent left ignored (nohup's
        SIGHUP): a child must start as a program started by a clean shell would.
    */
    void resetSignals()
    {
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);

        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP)
                ::sigaction (sig, &defaultAction, nullptr);

        emptySignalMask();
    }

    //==============================================================================
    // What ps and /proc/<pid>/cmdline show: the kernel reads a process's command line from
    // the memory where its arguments and then its environment were laid out at exec. A forked
    // child would show the scanner's; it writes its own there, as setproctitle() does.

    struct CommandLineArea
    {
        char* start = nullptr;
        size_t argumentBytes = 0;  ///< what the kernel shows as is
        size_t totalBytes = 0;     ///< with the environment's strings right after them
    };

    CommandLineArea commandLineArea;

    void findCommandLineArea (int argc, char** argv)
    {
        if (argc < 1 || argv[0] == nullptr)
            return;

        char* end = argv[0];

        for (int i = 0; i < argc && argv[i] == end; ++i)
            end += std::strlen (argv[i]) + 1;

        const auto argumentBytes = (size_t) (end - argv[0]);

        for (char** e = environ; e != nullptr && *e != nullptr && *e == end; ++e)
            end += std::strlen (*e) + 1;

        commandLineArea = { argv[0], argumentBytes, (size_t) (end - argv[0]) };
    }

    /** The environment's strings leave the area, which is then ours to write over. */
    void moveEnvironmentAside()
    {
        static std::vector<std::string> strings;
        static std::vector<char*> pointers;

        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
            strings.emplace_back (*e);

        for (auto& s : strings)
            pointers.push_back (s.data());

        pointers.push_back (nullptr);
        environ = pointers.data();
    }

    void showCommandLine (const std::vector<std::string>& arguments)
    {
        auto& area = commandLineArea;

        if (area.start == nullptr || area.argumentBytes == 0)
            return;

        std::string text;

        for (auto& a : arguments)
            text.append (a).push_back ('\0');

        if (text.size() <= area.argumentBytes)
        {
            std::memcpy (area.start, text.data(), text.size());
            std::memset (area.start + text.size(), 0, area.argumentBytes - text.size());
            return;
        }

        // Longer than the arguments were: the kernel then reads on into the environment's
        // place, up to the first NUL, so the arguments are shown one string apart by spaces.
        text.pop_back();

        for (auto& c : text)
            if (c == '\0')
                c = ' ';

        const auto shown = std::min (text.size(), area.totalBytes - 1);
        std::memcpy (area.start, text.data(), shown);
        area.start[shown] = 0;
    }

    //==============================================================================
    // The scanner's side.

    enum class ServerState { notWanted, running, unavailable };

    std::mutex serverLock;
    ServerState serverState = ServerState::notWanted;
    int controlSocket = -1;
    pid_t serverPid = -1;
    std::string pendingNotice;

    /** The server cannot be used any more: it is made sure to be gone (it is our child, not
        reaped yet, so its number is still its own), and the notice waits for its reader.
    */
    void giveUpOnServer (const std::string& why)
    {
        const std::lock_guard<std::mutex> lock (serverLock);

        if (serverState != ServerState::running)
            return;

        serverState = ServerState::unavailable;
        pendingNotice = "The fork server of the scan children is gone (" + why
                        + "): each child is started as a program from now on";

        // Other threads may still be sending on it: shut, not closed, so its number is not
        // taken by another descriptor under them.
        ::shutdown (controlSocket, SHUT_RDWR);
        ::kill (serverPid, SIGKILL);

        while (::waitpid (serverPid, nullptr, 0) < 0 && errno == EINTR) {}
    }

    void couldNotStart (const std::string& why)
    {
        const std::lock_guard<std::mutex> lock (serverLock);
        serverState = ServerState::unavailable;
        pendingNotice = "The fork server of the scan children could not start (" + why
                        + "): each child is started as a program";
    }

    int currentControlSocket()
    {
        const std::lock_guard<std::mutex> lock (serverLock);
        return serverState == ServerState::running ? controlSocket : -1;
    }

    std::string errorText (const char* what, int error)
    {
        return std::string (what) + ": " + std::strerror (error);
    }

    /** Waits for one report on the channel; false when the time passes first. The report's
        `what` is 0 when the server closed the channel, or the socket failed.
    */
    bool receiveReport (int channel, int timeoutMs, ReportMessage& report)
    {
        pollfd fd { channel, POLLIN, 0 };
        const auto ready = ::poll (&fd, 1, timeoutMs);

        if (ready == 0 || (ready < 0 && errno == EINTR))
            return false;

        report = {};

        if (ready > 0)
        {
            const auto received = ::recv (channel, &report, sizeof (report), 0);

            if (received != (ssize_t) sizeof (report))
                report = {};
        }

        return true;
    }

    //==============================================================================
    // The server's side.

    struct ServedChild
    {
        pid_t pid = 0;
        int channel = -1;
    };

    void sendReport (int channel, char what, std::int32_t value)
    {
        const ReportMessage report { what, value };
        ::send (channel, &report, sizeof (report), MSG_NOSIGNAL);
    }

    struct Request
    {
        std::vector<std::string> arguments;
        int descriptors[descriptorsPerRequest] = { -1, -1, -1 };  ///< input, output, channel
    };

    enum class Received { request, malformed, scannerGone };

    Received receiveRequest (int control, Request& request)
    {
        std::vector<char> data (maxRequestBytes);
        alignas (cmsghdr) char control_[CMSG_SPACE (sizeof (int) * descriptorsPerRequest)];

        iovec io { data.data(), data.size() };
        msghdr message {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control_;
        message.msg_controllen = sizeof (control_);

        const auto received = ::recvmsg (control, &message, MSG_CMSG_CLOEXEC);

        if (received < 0)
            return errno == EINTR || errno == EAGAIN ? Received::malformed : Received::scannerGone;

        if (received == 0)
            return Received::scannerGone;

        int count = 0;

        for (auto* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (&message, c))
        {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;

            const auto n = (int) ((c->cmsg_len - CMSG_LEN (0)) / sizeof (int));
            const auto* fds = reinterpret_cast<const int*> (CMSG_DATA (c));

            for (int i = 0; i < n; ++i)
            {
                if (count < descriptorsPerRequest)
                    request.descriptors[count++] = fds[i];
                else
                    ::close (fds[i]);
            }
        }

        const bool wholeArguments = received > 0 && data[(size_t) received - 1] == '\0'
                                    && (message.msg_flags & MSG_TRUNC) == 0;

        if (count != descriptorsPerRequest || ! wholeArguments)
            return Received::malformed;

        for (size_t start = 0; start < (size_t) received;)
        {
            const auto length = std::strlen (data.data() + start);
            request.arguments.emplace_back (data.data() + start, length);
            start += length + 1;
        }

        return Received::request;
    }

    void closeRequest (Request& request)
    {
        for (auto& fd : request.descriptors)
            if (fd >= 0)
                ::close (std::exchange (fd, -1));
    }

    /** Puts the forked child in the state of one started as a program: its own process
        group, dying with the server, default signals and an empty mask, its standard streams
        and not one descriptor more (no other child's pipe, no channel, no lock).
    */
    void becomeChild (const Request& request, pid_t server)
    {
        ::setpgid (0, 0);
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        // The server died between the fork and the line above: nobody would kill us.
        if (::getppid() != server)
            ::_exit (127);

        // The server's own handler goes; every other signal is at its default already, as the
        // server set them all when it started.
        ::signal (SIGCHLD, SIG_DFL);
        emptySignalMask();

        if (::dup2 (request.descriptors[0], STDIN_FILENO) < 0
            || ::dup2 (request.descriptors[1], STDOUT_FILENO) < 0
            || ::dup2 (request.descriptors[1], STDERR_FILENO) < 0)
            ::_exit (127);

        closeFrom (3);
        showCommandLine (request.arguments);
    }

    /** Reaps every child that has ended and tells the scanner of each. The process group goes
        first, while the zombie still holds its number.
    */
    void reapEnded (std::vector<ServedChild>& children)
    {
        for (;;)
        {
            siginfo_t info {};

            if (::waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
                return;

            const auto pid = info.si_pid;
            ::kill (-pid, SIGKILL);

            int status = 0;

            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

            for (auto it = children.begin(); it != children.end(); ++it)
            {
                if (it->pid != pid)
                    continue;

                if (it->channel >= 0)
                {
                    sendReport (it->channel, endedMessage, status);
                    ::close (it->channel);
                }

                children.erase (it);
                break;
            }
        }
    }

    void answerChannel (ServedChild& child)
    {
        char what = 0;
        const auto received = ::recv (child.channel, &what, 1, MSG_DONTWAIT);

        if (received < 0 && (errno == EINTR || errno == EAGAIN))
            return;

        if (received == 1 && what == terminateMessage)
        {
            ::kill (child.pid, SIGTERM);
            return;
        }

        ::kill (-child.pid, SIGKILL);
        ::kill (child.pid, SIGKILL);

        // The scanner has given up on the child (closed its end): there is nobody to tell.
        if (received != 1)
            ::close (std::exchange (child.channel, -1));
    }

    /** The server's loop. Returns only in a forked child, with its arguments; the server itself
        ends when the scanner does.
    */
    std::vector<std::string> serve (int control)
    {
        // A child's end interrupts the wait, and only the wait: SIGCHLD is blocked but there,
        // so no descriptor is needed to hear of it.
        sigset_t childEnds, duringWait;
        sigemptyset (&childEnds);
        sigaddset (&childEnds, SIGCHLD);
        ::sigprocmask (SIG_BLOCK, &childEnds, &duringWait);
        sigdelset (&duringWait, SIGCHLD);

        struct sigaction noticeEnd {};
        noticeEnd.sa_handler = [] (int) {};
        sigemptyset (&noticeEnd.sa_mask);
        ::sigaction (SIGCHLD, &noticeEnd, nullptr);

        const auto server = ::getpid();
        std::vector<ServedChild> children;
        std::vector<pollfd> fds;

        for (;;)
        {
            // Children that ended before the wait are reaped before it, so none waits unheard.
            reapEnded (children);

            fds.clear();
            fds.push_back ({ control, POLLIN, 0 });

            for (auto& c : children)
                fds.push_back ({ c.channel, (short) (c.channel >= 0 ? POLLIN : 0), 0 });

            if (::ppoll (fds.data(), (nfds_t) fds.size(), nullptr, &duringWait) < 0)
            {
                if (errno == EINTR)
                    continue;

                ::_exit (1);
            }

            for (size_t i = 0; i < children.size(); ++i)
                if (fds[i + 1].revents != 0 && children[i].channel >= 0)
                    answerChannel (children[i]);

            if (fds[0].revents == 0)
                continue;

            Request request;
            const auto received = receiveRequest (control, request);

            // The scanner ended: each child is its own reaper's to end, told by its
            // parent-death signal as the server goes.
            if (received == Received::scannerGone)
                ::_exit (0);

            if (received == Received::malformed)
            {
                if (request.descriptors[2] >= 0)
                    sendReport (request.descriptors[2], failedMessage, EINVAL);

                closeRequest (request);
                continue;
            }

            const auto pid = ::fork();

            if (pid == 0)
            {
                becomeChild (request, server);
                return std::move (request.arguments);
            }

            if (pid < 0)
            {
                sendReport (request.descriptors[2], failedMessage, errno);
                closeRequest (request);
                continue;
            }

            sendReport (request.descriptors[2], forkedMessage, pid);
            children.push_back ({ pid, std::exchange (request.descriptors[2], -1) });
            closeRequest (request);
        }
    }

    /** Becomes the server: its own process group (a terminal's Ctrl-C is for the scanner, who
        stops its children itself), dying with the scanner, /dev/null as its standard streams
        and the channel as its only other descriptor.
    */
    void becomeServer (int control, pid_t scanner, const std::vector<std::string>& shownArguments)
    {
        ::setpgid (0, 0);
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        if (::getppid() != scanner)
            ::_exit (0);

        const int devNull = ::open ("/dev/null", O_RDWR);

        if (devNull < 0)
            ::_exit (1);

        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            if (devNull != fd)
                ::dup2 (devNull, fd);

        if (control != 3)
        {
            ::dup2 (control, 3);
            ::close (control);
        }

        closeFrom (4);
        resetSignals();
        moveEnvironmentAside();
        showCommandLine (shownArguments);
    }
}

MainArguments startScanForkServer (MainArguments launched, bool wanted)
{
    if (! wanted)
        return launched;

    int pair[2];

    if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    {
        couldNotStart (errorText ("socketpair", errno));
        return launched;
    }

    findCommandLineArea (launched.argc, const_cast<char**> (launched.argv));

    const auto scanner = ::getpid();
    const auto pid = ::fork();

    if (pid < 0)
    {
        const auto error = errno;
        ::close (pair[0]);
        ::close (pair[1]);
        couldNotStart (errorText ("fork", error));
        return launched;
    }

    if (pid > 0)
    {
        ::close (pair[1]);
        const std::lock_guard<std::mutex> lock (serverLock);
        controlSocket = pair[0];
        serverPid = pid;
        serverState = ServerState::running;
        return launched;
    }

    ::close (pair[0]);
    becomeServer (pair[1], scanner, { launched.argc > 0 ? launched.argv[0] : "", "--scan-fork-server" });

    // From here on, a child the server forked: main() goes on with its arguments.
    static std::vector<std::string> arguments;
    static std::vector<const char*> pointers;

    arguments = serve (3);

    for (auto& a : arguments)
        pointers.push_back (a.c_str());

    pointers.push_back (nullptr);
    return { (int) arguments.size(), pointers.data() };
}

std::string takeScanForkServerNotice()
{
    const std::lock_guard<std::mutex> lock (serverLock);
    return std::exchange (pendingNotice, {});
}

//==============================================================================
ForkedScanChild::StartOutcome ForkedScanChild::start (const std::vector<std::string>& arguments, int inputFd,
                                                      int outputFd, std::unique_ptr<ForkedScanChild>& child)
{
    const auto control = currentControlSocket();

    if (control < 0 || arguments.empty())
        return StartOutcome::noServer;

    std::string data;

    for (auto& a : arguments)
    {
        // An argument holding a NUL cannot be told from two; exec would cut it there too.
        if (a.find ('\0') != std::string::npos)
            return StartOutcome::noServer;

        data.append (a).push_back ('\0');
    }

    if (data.size() > maxRequestBytes)
        return StartOutcome::noServer;

    int channel[2];

    if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0)
        return StartOutcome::failed;

    const int passed[descriptorsPerRequest] = { inputFd, outputFd, channel[1] };
    alignas (cmsghdr) char controlData[CMSG_SPACE (sizeof (passed))] {};

    iovec io { data.data(), data.size() };
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = controlData;
    message.msg_controllen = sizeof (controlData);

    auto* c = CMSG_FIRSTHDR (&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN (sizeof (passed));
    std::memcpy (CMSG_DATA (c), passed, sizeof (passed));

    ssize_t sent;

    do
        sent = ::sendmsg (control, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);

    const auto sendError = errno;
    ::close (channel[1]);

    if (sent < 0)
    {
        ::close (channel[0]);

        // Too many descriptors in flight, or no memory for the message: this request's lot.
        if (sendError == ENOMEM || sendError == ENOBUFS || sendError == ETOOMANYREFS)
            return StartOutcome::failed;

        giveUpOnServer (errorText ("sending to it", sendError));
        return StartOutcome::noServer;
    }

    ReportMessage report;

    if (! receiveReport (channel[0], serverAnswerMs, report) || report.what == 0)
    {
        ::close (channel[0]);
        giveUpOnServer (report.what == 0 ? "it closed the channel" : "it did not answer");
        return StartOutcome::noServer;
    }

    if (report.what != forkedMessage || report.value <= 0)
    {
        ::close (channel[0]);
        return StartOutcome::failed;
    }

    child.reset (new ForkedScanChild (channel[0], (int) report.value));
    return StartOutcome::forked;
}

ForkedScanChild::~ForkedScanChild()
{
    // The server kills a child whose channel closes before it ended.
    if (channel >= 0)
        ::close (channel);
}

ForkedScanChild::Report ForkedScanChild::readReport()
{
    ReportMessage what;

    if (! receiveReport (channel, 0, what))
        return Report::none;

    if (what.what == endedMessage)
    {
        status = what.value;
        return Report::ended;
    }

    giveUpOnServer ("it closed the channel of a child that ran");
    return Report::lost;
}

bool ForkedScanChild::send (char what)
{
    return ::send (channel, &what, 1, MSG_NOSIGNAL) == 1;
}

void ForkedScanChild::askToEnd()
{
    send (terminateMessage);
}

void ForkedScanChild::kill()
{
    send (killMessage);
}
