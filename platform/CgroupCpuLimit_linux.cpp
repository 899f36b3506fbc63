#include "platform/CgroupCpuLimit_linux.h"

namespace
{
    /** The start of a small kernel file: these hold one line, so a few hundred bytes bound
        what a strange mount could make us read.
    */
    juce::String readSmallFile (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        char buffer[256];
        const auto numRead = in.read (buffer, (int) sizeof (buffer) - 1);
        return numRead > 0 ? juce::String (std::string (buffer, (size_t) numRead).c_str()) : juce::String();
    }

    std::optional<int64_t> parseCount (const juce::String& token)
    {
        const auto trimmed = token.trim();

        if (trimmed.isEmpty() || trimmed.length() > 18 || ! trimmed.containsOnly ("0123456789"))
            return std::nullopt;

        return trimmed.getLargeIntValue();
    }

    std::optional<int> processorsFor (int64_t quota, int64_t period)
    {
        if (quota <= 0 || period <= 0)
            return std::nullopt;

        // A quota of one and a half processors still keeps two busy part of the time.
        const auto processors = (quota + period - 1) / period;
        return (int) juce::jlimit<int64_t> (1, 1 << 20, processors);
    }

    void takeSmaller (std::optional<int>& limit, std::optional<int> candidate)
    {
        if (candidate && (! limit || *candidate < *limit))
            limit = candidate;
    }

    /** The group's folder and each of its parents up to the hierarchy's root, nearest first. */
    juce::Array<juce::File> groupAndParents (const juce::File& hierarchy, const juce::String& groupPath)
    {
        juce::Array<juce::File> folders;
        auto parts = juce::StringArray::fromTokens (groupPath, "/", {});
        parts.removeEmptyStrings();

        // A path that climbs out of the hierarchy is no group of ours.
        if (parts.contains ("..") || parts.contains ("."))
            parts.clear();

        for (int depth = parts.size(); depth >= 0; --depth)
        {
            auto folder = hierarchy;

            for (int i = 0; i < depth; ++i)
                folder = folder.getChildFile (parts[i]);

            folders.add (folder);
        }

        return folders;
    }

    std::optional<int> readV1Limit (const juce::File& folder)
    {
        const auto quota = readSmallFile (folder.getChildFile ("cpu.cfs_quota_us")).trim();

        // -1 is "no quota", which parseCount refuses like any other non-count.
        if (const auto q = parseCount (quota))
            if (const auto p = parseCount (readSmallFile (folder.getChildFile ("cpu.cfs_period_us"))))
                return processorsFor (*q, *p);

        return std::nullopt;
    }
} // namespace

std::optional<int> parseCgroupCpuMax (const juce::String& cpuMaxText)
{
    const auto fields = juce::StringArray::fromTokens (cpuMaxText.trim(), " \t\n", {});

    if (fields.size() != 2)
        return std::nullopt;

    const auto quota = parseCount (fields[0]);
    const auto period = parseCount (fields[1]);
    return quota && period ? processorsFor (*quota, *period) : std::nullopt;
}

std::optional<int> readCgroupCpuLimit (const juce::File& cgroupRoot, const juce::String& procSelfCgroup)
{
    std::optional<int> limit;

    // Each line is "hierarchy-id:controllers:path"; cgroup v2's one line is "0::path". The
    // path itself may hold colons, so only the first two separate fields.
    for (const auto& line : juce::StringArray::fromLines (procSelfCgroup))
    {
        const auto controllers = line.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (":", false, false);
        const auto path = line.fromFirstOccurrenceOf (":", false, false).fromFirstOccurrenceOf (":", false, false);

        if (! line.containsChar (':') || ! path.startsWithChar ('/'))
            continue;

        if (line.startsWith ("0::"))
        {
            for (const auto& folder : groupAndParents (cgroupRoot, path))
                takeSmaller (limit, parseCgroupCpuMax (readSmallFile (folder.getChildFile ("cpu.max"))));
        }
        else if (juce::StringArray::fromTokens (controllers, ",", {}).contains ("cpu"))
        {
            // v1 mounts the controller as "cpu,cpuacct" (with "cpu" a link to it) on Debian.
            for (auto* name : { "cpu,cpuacct", "cpu" })
            {
                const auto hierarchy = cgroupRoot.getChildFile (name);

                if (hierarchy.isDirectory())
                {
                    for (const auto& folder : groupAndParents (hierarchy, path))
                        takeSmaller (limit, readV1Limit (folder));

                    break;
                }
            }
        }
    }

    return limit;
}
