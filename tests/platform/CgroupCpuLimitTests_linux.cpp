// A control group's CPU quota, read from a cgroup tree laid out in a temporary folder as the
// kernel lays out /sys/fs/cgroup.

#include "../support/TestSupport.h"

#include "platform/CgroupCpuLimit_linux.h"

TEST (CgroupCpuLimit, ReadsTheQuotaOfCpuMax)
{
    const struct
    {
        const char* text;
        std::optional<int> processors;
    } cases[] = {
        { "max 100000\n", std::nullopt },
        { "200000 100000\n", 2 },
        { "150000 100000", 2 },       // a part of a processor still counts as one
        { "50000 100000", 1 },
        { "1000 100000", 1 },
        { "", std::nullopt },
        { "200000", std::nullopt },
        { "-1 100000", std::nullopt },
        { "200000 0", std::nullopt },
        { "2e5 100000", std::nullopt },
        { "200000 100000 7", std::nullopt },
        { "99999999999999999999999 1", std::nullopt },
    };

    for (auto& c : cases)
        EXPECT_EQ (parseCgroupCpuMax (c.text), c.processors) << "\"" << c.text << "\"";
}

TEST (CgroupCpuLimit, TheSmallestQuotaOnTheWayToTheRootHolds)
{
    qvtest::TemporaryFolder root;
    const auto write = [&] (const juce::String& path, const juce::String& text)
    {
        const auto file = root.getFile().getChildFile (path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    };

    // v2: a limit of 3 on the container, 6 on the slice above it, none on the process's own group.
    write ("cpu.max", "max 100000\n");
    write ("machine.slice/cpu.max", "600000 100000\n");
    write ("machine.slice/box/cpu.max", "300000 100000\n");
    write ("machine.slice/box/app/cpu.max", "max 100000\n");

    // v1, as Debian mounted it before cgroup v2: "-1" is no quota.
    write ("cpu,cpuacct/user.slice/cpu.cfs_quota_us", "200000\n");
    write ("cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n");
    write ("cpu,cpuacct/user.slice/session/cpu.cfs_quota_us", "-1\n");
    write ("cpu,cpuacct/user.slice/session/cpu.cfs_period_us", "100000\n");

    const struct
    {
        const char* procSelfCgroup;
        std::optional<int> processors;
    } cases[] = {
        { "0::/machine.slice/box/app\n", 3 },
        { "0::/machine.slice\n", 6 },
        { "0::/\n", std::nullopt },
        { "0::/elsewhere/not/in/the/tree\n", std::nullopt },
        { "0::/machine.slice/../../etc\n", std::nullopt },
        { "5:cpu,cpuacct:/user.slice/session\n3:memory:/user.slice\n", 2 },
        { "5:cpuset:/user.slice/session\n", std::nullopt },
        { "12:cpu,cpuacct:/user.slice/session\n0::/machine.slice/box\n", 2 },
        { "", std::nullopt },
        { "garbage without fields\n::\n0::relative\n", std::nullopt },
    };

    for (auto& c : cases)
        EXPECT_EQ (readCgroupCpuLimit (root.getFile(), c.procSelfCgroup), c.processors) << c.procSelfCgroup;
}
