#pragma once

/** Keeps the log of JUCE's plug-in formats out of what this process prints.

    JUCE's formats log their own steps through juce::Logger as they load a plug-in ("Attempting
    to load VST: ...", "Creating VST instance: ..."); with no logger set, JUCE writes them raw
    to standard error (on Windows to the debugger), where they would mix with the scanner's
    own stamped lines and progress line, or pass for what a scan child's plug-in printed.

    Sets a logger that drops them, once per process and for the rest of it, unless the process
    already has a logger of its own. Call it before a format loads a plug-in in this process;
    safe from any thread.
*/
void dropPluginFormatLog();
