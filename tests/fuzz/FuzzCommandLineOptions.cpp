// The command line, as qv-host-plugin-scanner-cli reads it: the input's bytes split at NUL
// bytes into the arguments, decoded as the program decodes its argv. Relative paths are taken
// from the fuzz folder, which holds nothing but the loaders' inputs.

#include "FuzzInput.h"

#include "cli/CommandLineArguments.h"
#include "cli/CommandLineOptions.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{ CommandLineOptions::programName };
    arguments.emplace_back();

    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back (static_cast<char> (data[i]));
    }

    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    const auto options = CommandLineOptions::parse (
        getCommandLineArguments (static_cast<int> (arguments.size()), argv.data()), fuzzinput::getFolder());
    using Action = CommandLineOptions::Action;

    fuzzinput::check ((options.action == Action::usageError) == options.error.isNotEmpty(),
                      "a usage error without its message, or a message without the error");

    if (options.action == Action::usageError)
        return 0;

    fuzzinput::check (options.jobs >= 0 && options.jobs <= CommandLineOptions::maxJobs, "jobs out of range");
    fuzzinput::check (options.timeoutSeconds >= 1 && options.timeoutSeconds <= CommandLineOptions::maxTimeoutSeconds,
                      "time limit out of range");
    fuzzinput::check (options.retryTimeoutSeconds == 0 ||
                          (options.retryTimeoutSeconds >= options.timeoutSeconds &&
                           options.retryTimeoutSeconds <= CommandLineOptions::maxTimeoutSeconds),
                      "second time limit out of range");

    for (const auto* paths : { &options.folders, &options.files })
        for (const auto& path : *paths)
            fuzzinput::check (juce::File::isAbsolutePath (path), "a folder or file that is not absolute");

    return 0;
}
