// Runs a fuzz target once over each file named on the command line, the way libFuzzer replays
// a crash, for builds without libFuzzer (gcc's). Each file's name is printed before it runs, so
// the output of a crash or a hang says which input did it.

#include "FuzzInput.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s INPUT...\n", argv[0]);
        return 2;
    }

    for (int i = 1; i < argc; ++i)
    {
        std::ifstream in (argv[i], std::ios::binary);
        const std::vector<char> bytes{ std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };

        if (in.bad() || ! in.is_open())
        {
            std::fprintf (stderr, "cannot read %s\n", argv[i]);
            return 1;
        }

        std::printf ("Running: %s (%zu bytes)\n", argv[i], bytes.size());
        std::fflush (stdout);

        // An empty vector's data() may be null; libFuzzer never passes null.
        static const uint8_t none = 0;
        LLVMFuzzerTestOneInput (bytes.empty() ? &none : reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }

    std::printf ("Replayed %d inputs\n", argc - 1);
    return 0;
}
