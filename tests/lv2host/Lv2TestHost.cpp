// A host of our own that opens what the scanner cached of LV2, the way a JUCE host does: it reads
// the cache (JUCE's KnownPluginList XML), tells JUCE's LV2 format the folders the scanner
// searched, and creates every LV2 plug-in of the cache at 48 kHz and 512 samples a block.
//
//     qv_lv2_test_host CACHE [FOLDER...]
//
// One line per plug-in on standard output:
//     Created URI (name)
//     Unloadable URI: the system loader's message      (the plug-in's own library is refused)
//     Unsupported URI: JUCE's reason                    (it needs what JUCE's LV2 hosting lacks)
//     Refused URI: JUCE's reason                        (its library loads, its instantiate declines)
//     Crashed URI: how the host ended                   (as the plug-in was created)
//     Hung URI: how long nothing was done               (as the plug-in was created)
//     Failed URI: reason                                (JUCE cannot find it, or its library is gone)
// Only a failure is the cache's fault, or the host's; the others are the plug-in's own, and some of
// swh-lv2's and x42-plugins' come and go from run to run. Exit codes: 0 no plug-in failed, 1 one
// failed or the cache holds none, 2 the arguments or the cache could not be used.
//
// JUCE's LV2 format loads its own default folders when it is made (~/.lv2, /usr/lib/lv2,
// /usr/local/lib/lv2, or the lib64 ones) and hands lilv that list itself, so lilv never reads
// LV2_PATH: the folders the scanner searched reach it only through searchPathsForPlugins.
//
// The plug-ins are created in a child of this program, which records each outcome in a file as
// it goes. Some plug-ins crash a host that destroys them unused (swh-lv2's filters free in their
// cleanup what only their activation made): such a crash ends the child after the plug-in was
// created, and another child goes on with the next plug-in.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <lilv/lilv.h>   // JUCE's own copy, which its LV2 hosting compiles into this program

#include <dlfcn.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <optional>

extern char** environ;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    void say (const juce::String& line) { std::cout << line.toRawUTF8() << std::endl; }

    void complain (const juce::String& line) { std::cerr << line.toRawUTF8() << std::endl; }

    /** The cache's LV2 entries, or nothing when the file cannot be read. */
    std::optional<juce::Array<juce::PluginDescription>> readLv2Entries (const juce::File& cache)
    {
        const auto xml = juce::XmlDocument::parse (cache);

        if (xml == nullptr)
            return std::nullopt;

        juce::KnownPluginList list;
        list.recreateFromXml (*xml);

        juce::Array<juce::PluginDescription> entries;

        for (const auto& type : list.getTypes())
            if (type.pluginFormatName == "LV2")
                entries.add (type);

        return entries;
    }

    /** Of the library of the plug-in with this URI, found in these folders: "loads" when the
        system loader takes it, else the loader's message; empty when the plug-in or its library
        is not there, which is the cache's fault or the bundle's. Asked of a plug-in that JUCE
        could not create, to tell the plug-in's own faults (a library built without one it needs,
        an instantiate that declines) from the host's.
    */
    juce::String describeLibrary (const juce::String& uri, const juce::StringArray& folders)
    {
        juce::String result;
        auto* world = lilv_world_new();
        auto* path = lilv_new_string (world, folders.joinIntoString (":").toRawUTF8());
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_world_load_all (world);

        auto* uriNode = lilv_new_uri (world, uri.toRawUTF8());

        if (const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode))
        {
            if (auto* file = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr))
            {
                if (! juce::File (juce::String::fromUTF8 (file)).existsAsFile())
                    result = {};
                else if (auto* handle = dlopen (file, RTLD_NOW | RTLD_LOCAL))
                {
                    result = "loads";
                    dlclose (handle);
                }
                else if (const auto* error = dlerror())
                    result = juce::String::fromUTF8 (error);

                lilv_free (file);
            }
        }

        lilv_node_free (uriNode);
        lilv_node_free (path);
        lilv_world_free (world);
        return result;
    }

    /** Whether JUCE located the plug-in and refused it for what its LV2 hosting lacks (a
        feature the plug-in requires, a kind of port), which no cache can mend: these are JUCE
        7.0.5's own words.
    */
    bool isJucesOwnLimit (const juce::String& error)
    {
        return error.startsWith ("plugin requires missing features:") || error == "Plugin has ports of an unsupported type";
    }

    /** One line of the outcomes file: "<index>\t<kind>\t<text>". */
    void record (int fd, int index, const char* kind, const juce::String& text = {})
    {
        const auto line = juce::String (index) + "\t" + kind + "\t" + text.replaceCharacters ("\t\r\n", "   ") + "\n";
        const auto* bytes = line.toRawUTF8();
        auto left = line.getNumBytesAsUTF8();

        // Each line is written whole before the plug-in is destroyed, so a crash there leaves it.
        while (left > 0)
        {
            const auto written = ::write (fd, bytes, left);

            if (written <= 0)
                return;

            bytes += written;
            left -= (size_t) written;
        }
    }

    /** The child: creates the entries from the first one given, and records each. */
    int createEntries (const juce::File& outcomes, int first, const juce::File& cache, const juce::StringArray& folders)
    {
        const auto entries = readLv2Entries (cache);
        const auto fd = ::open (outcomes.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);

        if (! entries.has_value() || fd < 0)
            return 2;

        juce::FileSearchPath searched;

        for (const auto& folder : folders)
            searched.add (juce::File (folder));

        juce::LV2PluginFormat format;
        format.searchPathsForPlugins (searched, true, false);

        auto lilvFolders = folders;
        lilvFolders.addTokens (format.getDefaultLocationsToSearch().toStringWithSeparator (":"), ":", {});

        for (int i = first; i < entries->size(); ++i)
        {
            const auto& entry = entries->getReference (i);
            juce::String error;

            if (auto instance = format.createInstanceFromDescription (entry, sampleRate, blockSize, error))
            {
                record (fd, i, "created", instance->getName());
            }
            else if (isJucesOwnLimit (error))
            {
                record (fd, i, "unsupported", error);
            }
            else if (const auto library = describeLibrary (entry.fileOrIdentifier, lilvFolders); library.isNotEmpty())
            {
                record (fd, i, library == "loads" ? "refused" : "unloadable", library == "loads" ? error : library);
            }
            else
            {
                record (fd, i, "failed", error);
            }

            record (fd, i, "done");
        }

        ::close (fd);
        return 0;
    }

    /** How a child ended: its exit code, or a description of its death. */
    struct ChildEnding
    {
        bool exitedWithZero = false;
        juce::String description;
    };

    /** A child that records no outcome for this long is stuck in a plug-in (one that hangs as
        it is made, or as it is destroyed): it is ended, and the next one goes on after it. No
        plug-in of a working install takes a fraction of it, however loaded the machine.
    */
    const juce::RelativeTime stallLimit = juce::RelativeTime::seconds (60.0);

    ChildEnding runChild (const juce::StringArray& arguments, const juce::File& outcomes)
    {
        std::vector<std::string> strings;
        std::vector<char*> argv;

        for (const auto& argument : arguments)
            strings.push_back (argument.toStdString());

        for (auto& s : strings)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        // What the plug-ins print goes to standard error, so that standard output holds our
        // lines alone.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, STDERR_FILENO, STDOUT_FILENO);

        pid_t pid = -1;
        const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            return { false, "could not be started: " + juce::String (strerror (spawned)) };

        int status = 0;
        auto lastSize = outcomes.getSize();
        auto lastProgress = juce::Time::getCurrentTime();

        for (;;)
        {
            const auto waited = waitpid (pid, &status, WNOHANG);

            if (waited == pid)
                break;

            if (waited < 0 && errno != EINTR)
                return { false, "could not be waited for" };

            if (const auto size = outcomes.getSize(); size != lastSize)
            {
                lastSize = size;
                lastProgress = juce::Time::getCurrentTime();
            }
            else if (juce::Time::getCurrentTime() - lastProgress > stallLimit)
            {
                kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                return { false, "hung: nothing done for " + juce::String (stallLimit.inSeconds()) + " s" };
            }

            juce::Thread::sleep (50);
        }

        if (WIFSIGNALED (status))
            return { false, "signal " + juce::String (WTERMSIG (status)) };

        return { WEXITSTATUS (status) == 0, "exit code " + juce::String (WEXITSTATUS (status)) };
    }

    struct Outcome
    {
        juce::String kind, text;
        bool done = false;
    };

    std::map<int, Outcome> readOutcomes (const juce::File& outcomes)
    {
        std::map<int, Outcome> result;
        juce::StringArray lines;
        outcomes.readLines (lines);

        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields.size() < 2)
                continue;

            auto& outcome = result[fields[0].getIntValue()];

            if (fields[1] == "done")
                outcome.done = true;
            else
                outcome = { fields[1], fields[2], outcome.done };
        }

        return result;
    }

    int hostEntries (const juce::File& cache, const juce::StringArray& folders)
    {
        const auto entries = readLv2Entries (cache);

        if (! entries.has_value())
        {
            complain ("Cannot read the cache " + cache.getFullPathName());
            return 2;
        }

        if (entries->isEmpty())
        {
            say ("No LV2 plug-in in the cache");
            return 1;
        }

        const juce::TemporaryFile outcomesFile;
        const auto& outcomes = outcomesFile.getFile();

        if (! outcomes.create())
        {
            complain ("Cannot write " + outcomes.getFullPathName());
            return 2;
        }

        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        std::map<int, juce::String> crashes;
        int next = 0;

        while (next < entries->size())
        {
            juce::StringArray arguments { self, "--child", outcomes.getFullPathName(), juce::String (next),
                                          cache.getFullPathName() };
            arguments.addArray (folders);
            const auto ending = runChild (arguments, outcomes);

            if (ending.exitedWithZero)
                break;

            // The child ended early: the first plug-in it did not finish with is the one it
            // ended in, and the next child starts after it.
            const auto recorded = readOutcomes (outcomes);
            auto stuck = next;

            while (stuck < entries->size() && recorded.count (stuck) != 0 && recorded.at (stuck).done)
                ++stuck;

            if (stuck == entries->size())
                break;

            crashes[stuck] = ending.description;
            next = stuck + 1;
        }

        const auto recorded = readOutcomes (outcomes);
        auto failed = false;

        for (int i = 0; i < entries->size(); ++i)
        {
            const auto& uri = entries->getReference (i).fileOrIdentifier;
            const auto found = recorded.find (i);
            const auto crash = crashes.find (i);
            const auto kind = found != recorded.end() ? found->second.kind : juce::String();
            const auto text = found != recorded.end() ? found->second.text : juce::String();

            if (kind == "created")
            {
                say ("Created " + uri + " (" + text + ")"
                     + (crash != crashes.end() ? ", then ended the host as it was destroyed (" + crash->second + ")"
                                               : juce::String()));
            }
            else if (kind == "unloadable" || kind == "unsupported" || kind == "refused")
            {
                say ((kind == "unloadable" ? "Unloadable " : kind == "unsupported" ? "Unsupported " : "Refused ") + uri
                     + ": " + text);
            }
            else if (crash != crashes.end())
            {
                say (crash->second.startsWith ("hung") ? "Hung " + uri + ": " + crash->second
                                                       : "Crashed " + uri + ": the host ended as it was created ("
                                                             + crash->second + ")");
            }
            else
            {
                failed = true;

                say ("Failed " + uri + ": " + (kind == "failed" ? text : juce::String ("not tried")));
            }
        }

        return failed ? 1 : 0;
    }

    int run (const juce::StringArray& arguments)
    {
        if (arguments[0] == "--child" && arguments.size() >= 4)
            return createEntries (juce::File (arguments[1]), arguments[2].getIntValue(), juce::File (arguments[3]),
                                  juce::StringArray (arguments.begin() + 4, arguments.size() - 4));

        if (arguments.isEmpty() || ! juce::File::isAbsolutePath (arguments[0]))
        {
            complain ("Usage: qv_lv2_test_host CACHE [FOLDER...] (absolute paths)");
            return 2;
        }

        return hostEntries (juce::File (arguments[0]), juce::StringArray (arguments.begin() + 1, arguments.size() - 1));
    }
}

int main (int argc, char* argv[])
{
    // An LV2 instance starts a timer as it is made (it passes the processor's messages to the
    // plug-in's UI), which needs JUCE's message manager, though nothing here runs its loop.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return run (arguments);
}
