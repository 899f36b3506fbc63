#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The number of processors a CPU quota allows, from the text of a cgroup v2 `cpu.max` file
    ("200000 100000" allows 2, "150000 100000" rounds up to 2, "max 100000" sets no limit).
    Nothing when the text sets no limit or cannot be read as one.
*/
std::optional<int> parseCgroupCpuMax (const juce::String& cpuMaxText);

/** The smallest CPU quota, in processors, on the way from the control group of a process up
    to the root of the hierarchy: a limit set on a parent holds for every group below it.

    `procSelfCgroup` is the text of /proc/self/cgroup; `cgroupRoot` is where the hierarchies
    are mounted (/sys/fs/cgroup). Reads cgroup v2's `cpu.max`, and cgroup v1's
    `cpu.cfs_quota_us` with `cpu.cfs_period_us` under the `cpu` controller's folder. Nothing
    when no quota is set or none can be read.
*/
std::optional<int> readCgroupCpuLimit (const juce::File& cgroupRoot, const juce::String& procSelfCgroup);
