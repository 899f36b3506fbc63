#include "platform/UsableProcessors.h"
#include "platform/CgroupCpuLimit_linux.h"

#include <cerrno>
#include <sched.h>

namespace
{
    /** The processors of the affinity mask; 0 when it cannot be read. The mask is sized for
        many more processors than any machine has, as sched_getaffinity fails on a mask
        smaller than the kernel's.
    */
    int countAffinityProcessors()
    {
        for (int size = 1024; size <= 1 << 16; size *= 4)
        {
            auto* set = CPU_ALLOC ((size_t) size);

            if (set == nullptr)
                return 0;

            const auto bytes = CPU_ALLOC_SIZE ((size_t) size);
            CPU_ZERO_S (bytes, set);
            const auto read = sched_getaffinity (0, bytes, set) == 0;
            const auto count = read ? CPU_COUNT_S (bytes, set) : 0;
            CPU_FREE (set);

            if (read)
                return count;

            if (errno != EINVAL)
                return 0;
        }

        return 0;
    }

    juce::String readProcSelfCgroup()
    {
        juce::FileInputStream in (juce::File ("/proc/self/cgroup"));

        if (! in.openedOk())
            return {};

        // One line per hierarchy: a few kilobytes at the very most.
        juce::MemoryBlock text;
        in.readIntoMemoryBlock (text, 16384);
        return text.toString();
    }
} // namespace

int countUsableProcessors()
{
    auto count = countAffinityProcessors();

    if (count <= 0)
        count = juce::SystemStats::getNumCpus();

    if (const auto quota = readCgroupCpuLimit (juce::File ("/sys/fs/cgroup"), readProcSelfCgroup()))
        count = juce::jmin (count, *quota);

    return juce::jmax (1, count);
}
