// Starts a program the way a careless parent would: with the given signals ignored and the
// given signals blocked, both inherited across exec.
//
//   qv_signal_state_launcher IGNORED BLOCKED PROGRAM [ARGUMENT...]
//
// IGNORED and BLOCKED are comma-separated signal numbers, or "-" for none.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
    template <typename Action> void forEachSignal (const char* list, Action action)
    {
        if (std::strcmp (list, "-") == 0)
            return;

        for (const char* p = list; *p != 0;)
        {
            char* end = nullptr;
            action ((int)std::strtol (p, &end, 10));
            p = *end == ',' ? end + 1 : end;
        }
    }
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 4)
    {
        std::fputs ("usage: qv_signal_state_launcher IGNORED BLOCKED PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }

    forEachSignal (argv[1], [] (int signalNumber) { std::signal (signalNumber, SIG_IGN); });

    sigset_t blocked;
    sigemptyset (&blocked);
    forEachSignal (argv[2], [&] (int signalNumber) { sigaddset (&blocked, signalNumber); });
    sigprocmask (SIG_SETMASK, &blocked, nullptr);

    execv (argv[3], argv + 3);
    std::perror ("execv");
    return 127;
}
