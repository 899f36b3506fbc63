#include "PackagedPlugins.h"
#include "Processes.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace qvtest
{
    namespace
    {
        /** The paths that installed packages put under a folder, at any depth, as dpkg lists them. */
        juce::StringArray packagedPathsUnder (const juce::String& folder)
        {
            // dpkg-query ends with 1 when no package owns anything there: a machine without such
            // plug-ins, not a fault.
            const auto run = runProcess ({ "/usr/bin/dpkg-query", "--search", folder + "/*" });

            if (! run.started || (run.exitCode != 0 && ! run.stdErr.contains ("no path found")))
            {
                ADD_FAILURE() << "dpkg-query --search " << folder << "/* failed: " << run.stdErr;
                return {};
            }

            juce::StringArray paths;

            // "package[, package...]: path"; diversions are listed as "diversion by ...".
            for (auto& line : juce::StringArray::fromLines (run.stdOut))
                if (! line.startsWith ("diversion by ") && line.contains (": /"))
                    paths.addIfNotAlreadyThere (line.fromFirstOccurrenceOf (": ", false, false));

            paths.sort (false);
            return paths;
        }

        bool liesInsideVst3Bundle (const juce::File& file, const juce::File& top)
        {
            for (auto folder = file.getParentDirectory(); folder.isAChildOf (top); folder = folder.getParentDirectory())
                if (folder.hasFileExtension (".vst3"))
                    return true;

            return false;
        }

        /** The library of a VST3 bundle, where the VST3 layout puts it for this machine's
            processor; a single-file VST3 is its own library.
        */
        juce::File vst3Library (const juce::File& plugin)
        {
            if (! plugin.isDirectory())
                return plugin;

            utsname machine {};
            ::uname (&machine);
            return plugin.getChildFile ("Contents")
                .getChildFile (juce::String (machine.machine) + "-linux")
                .getChildFile (plugin.getFileNameWithoutExtension() + ".so");
        }

        /** True when the library exports one of the names as a defined dynamic symbol. A file
            that is no shared library at all exports nothing.
        */
        bool exportsAnyOf (const juce::File& library, const juce::StringArray& names)
        {
            if (! library.existsAsFile())
                return false;

            const auto run = runProcess ({ "/usr/bin/nm", "--dynamic", "--defined-only", library.getFullPathName() });

            if (! run.started)
            {
                ADD_FAILURE() << "cannot run /usr/bin/nm (binutils) to read " << library.getFullPathName();
                return false;
            }

            // "address type name", the name perhaps followed by "@version" or "@@version".
            for (auto& line : juce::StringArray::fromLines (run.stdOut))
            {
                const auto fields = juce::StringArray::fromTokens (line, " ", "");

                if (fields.size() == 3 && names.contains (fields[2].upToFirstOccurrenceOf ("@", false, false)))
                    return true;
            }

            return false;
        }
    }

    std::vector<PackagedPlugin> findPackagedPlugins()
    {
        std::vector<PackagedPlugin> plugins;

        for (auto* top : { "/usr/lib/vst", "/usr/lib/lxvst" })
        {
            for (auto& path : packagedPathsUnder (top))
            {
                const juce::File file (path);

                // A .so inside a VST3 bundle is that bundle's module, no VST plug-in.
                if (file.existsAsFile() && file.hasFileExtension (".so")
                    && ! liesInsideVst3Bundle (file, juce::File (top)))
                    plugins.push_back ({ "VST", path, exportsAnyOf (file, { "VSTPluginMain", "main" }) });
            }
        }

        const juce::File vst3Top ("/usr/lib/vst3");

        for (auto& path : packagedPathsUnder (vst3Top.getFullPathName()))
        {
            const juce::File plugin (path);

            if (plugin.exists() && plugin.hasFileExtension (".vst3") && ! liesInsideVst3Bundle (plugin, vst3Top))
                plugins.push_back ({ "VST3", path, exportsAnyOf (vst3Library (plugin), { "GetPluginFactory" }) });
        }

        return plugins;
    }
}
