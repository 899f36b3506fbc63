// A library that a test loads into a program with LD_PRELOAD to kill it with SIGKILL at one
// chosen moment of its work on files, as a power cut, the out-of-memory killer or kill -9
// would, but at a moment the test names instead of one that chance picks. The program itself
// is the one users run: nothing in it knows about this library.
//
// It takes its orders from the environment (see KillSwitch.h for the test's side):
//
//   QV_KILL_FILE   text the name of the file must contain (the last part of its path); without
//                  it the library does nothing
//   QV_KILL_AT     write    while writing to such a file: QV_KILL_BYTES bytes of the write reach
//                           the file (half of it when not given), then the process dies
//                  rename   at a rename from or to such a name, before it is done
//                  renamed  right after such a rename is done
//                  load     at dlopen() of such a file, before it is loaded
//   QV_KILL_NTH    which such event kills, counted from 1 (default 1); earlier ones pass
//   QV_KILL_LOG    a file to which every such event is appended as one line, for a test
//                  that wants to know what the program did before it died
//
// Every process that inherits the environment counts its own events: a scan child writes
// none of the scanner's files, so only the scanner meets them.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    enum class Moment
    {
        none,
        write,
        rename,
        renamed,
        load
    };

    struct Orders
    {
        std::string fileText;
        Moment moment = Moment::none;
        long nth = 1;
        long bytes = -1;
        std::string logFile;
    };

    const Orders& orders()
    {
        static const Orders read = []
        {
            Orders o;
            const auto* file = std::getenv ("QV_KILL_FILE");
            const auto* at = std::getenv ("QV_KILL_AT");

            if (file == nullptr || *file == 0 || at == nullptr)
                return o;

            o.fileText = file;

            if (std::strcmp (at, "write") == 0)
                o.moment = Moment::write;
            else if (std::strcmp (at, "rename") == 0)
                o.moment = Moment::rename;
            else if (std::strcmp (at, "renamed") == 0)
                o.moment = Moment::renamed;
            else if (std::strcmp (at, "load") == 0)
                o.moment = Moment::load;

            if (const auto* nth = std::getenv ("QV_KILL_NTH"))
                o.nth = std::atol (nth);

            if (const auto* bytes = std::getenv ("QV_KILL_BYTES"))
                o.bytes = std::atol (bytes);

            if (const auto* log = std::getenv ("QV_KILL_LOG"))
                o.logFile = log;

            return o;
        }();

        return read;
    }

    std::atomic<long> eventsSeen{ 0 };

    template <typename Function> Function next (const char* name)
    {
        return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
    }

    using WriteFunction = ssize_t (*) (int, const void*, size_t);
    using RenameFunction = int (*) (const char*, const char*);
    using RenameAtFunction = int (*) (int, const char*, int, const char*);
    using RenameAt2Function = int (*) (int, const char*, int, const char*, unsigned int);
    using DlopenFunction = void* (*)(const char*, int);

    WriteFunction realWrite()
    {
        static const auto function = next<WriteFunction> ("write");
        return function;
    }

    bool nameMatches (const char* path)
    {
        if (path == nullptr)
            return false;

        const auto* slash = std::strrchr (path, '/');
        const auto* name = slash != nullptr ? slash + 1 : path;
        return std::strstr (name, orders().fileText.c_str()) != nullptr;
    }

    /** The path of what the descriptor is open on, or an empty string. */
    std::string pathOf (int fd)
    {
        char link[64];
        char target[4096];
        std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
        const auto length = ::readlink (link, target, sizeof (target) - 1);
        return length > 0 ? std::string (target, (size_t)length) : std::string();
    }

    void writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = realWrite() (fd, data, size);

            if (written <= 0)
                return;

            data += written;
            size -= (size_t)written;
        }
    }

    void logEvent (const std::string& line)
    {
        if (orders().logFile.empty())
            return;

        const int fd = ::open (orders().logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

        if (fd < 0)
            return;

        const auto text = std::to_string (::getpid()) + " " + line + "\n";
        writeAll (fd, text.data(), text.size());
        ::close (fd);
    }

    /** Counts an event; true when it is the one that kills. */
    bool isTheChosenEvent (const std::string& description)
    {
        const auto number = ++eventsSeen;
        logEvent (description + " #" + std::to_string (number));
        return number == orders().nth;
    }

    [[noreturn]] void killThisProcess()
    {
        ::kill (::getpid(), SIGKILL);

        for (;;)
            ::pause();
    }

    template <typename Rename> int renameWithOrders (const char* from, const char* to, Rename&& rename)
    {
        const auto moment = orders().moment;

        if ((moment != Moment::rename && moment != Moment::renamed) || ! (nameMatches (from) || nameMatches (to)))
            return rename();

        const bool chosen = isTheChosenEvent (std::string ("rename ") + from + " -> " + to);

        if (chosen && moment == Moment::rename)
            killThisProcess();

        const auto result = rename();

        if (chosen && result == 0)
            killThisProcess();

        return result;
    }
} // namespace

extern "C" ssize_t write (int fd, const void* data, size_t count)
{
    if (orders().moment == Moment::write && count > 0)
    {
        const auto path = pathOf (fd);

        if (! path.empty() && nameMatches (path.c_str()) && path != orders().logFile &&
            isTheChosenEvent ("write " + std::to_string (count) + " " + path))
        {
            const auto bytes = orders().bytes < 0 ? count / 2 : std::min (count, (size_t)orders().bytes);
            writeAll (fd, static_cast<const char*> (data), bytes);
            killThisProcess();
        }
    }

    return realWrite() (fd, data, count);
}

extern "C" int rename (const char* from, const char* to)
{
    static const auto real = next<RenameFunction> ("rename");
    return renameWithOrders (from, to, [&] { return real (from, to); });
}

extern "C" int renameat (int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto real = next<RenameAtFunction> ("renameat");
    return renameWithOrders (from, to, [&] { return real (fromFolder, from, toFolder, to); });
}

extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static const auto real = next<RenameAt2Function> ("renameat2");
    return renameWithOrders (from, to, [&] { return real (fromFolder, from, toFolder, to, flags); });
}

extern "C" void* dlopen (const char* file, int mode)
{
    static const auto real = next<DlopenFunction> ("dlopen");

    if (orders().moment == Moment::load && nameMatches (file) && isTheChosenEvent (std::string ("load ") + file))
        killThisProcess();

    return real (file, mode);
}
