#pragma once

#include <juce_core/juce_core.h>

/** The default plug-in search folders, in the order a scan walks them, each folder once.

    On Linux and the BSDs, each format's folders (see ScannerFormat::getLinuxSearchFolders) in
    the formats' order, so the VST folders first: those VST_PATH names (colon-separated) or,
    when it names none, /usr/lib/vst and /usr/local/lib/vst; then those LXVST_PATH names or
    /usr/lib/lxvst and /usr/local/lib/lxvst; then /usr/lib64/vst and /usr/lib64/lxvst where
    they exist. Then the VST3 folders /usr/lib/vst3, /usr/local/lib/vst3, and /usr/lib64/vst3
    where it exists. A variable that is unset, empty or holds no absolute folder names none;
    "~" at the start of an entry stands for the home folder, and relative entries are ignored.
    A folder the user names is listed even inside the home folder; the per-user folders
    ~/.vst, ~/.lxvst and ~/.vst3 are not listed otherwise. A folder already listed, by the
    same name or through a link, is not listed again. A folder whose name is not UTF-8 (the
    entry is not, or "~" stands for a HOME that is not) counts as named, so it still replaces
    the machine-wide folders of its kind, but is left out (see getDefaultSearchPathsNotUtf8).

    Elsewhere: the default locations of the VST format, then those of the VST3 format, each
    in the order the format reports them, without identical duplicates, and with the per-user
    and unwanted folders removed (see filterDefaultSearchPaths). On Windows that leaves the
    folder the registry value HKLM\Software\VST\VSTPluginsPath names (when there is one),
    the VstPlugins folders under Program Files and Common Files\VST3.

    Reads the environment and looks at the folders; has no other side effect.
*/
juce::StringArray getDefaultSearchPaths();

/** As getDefaultSearchPaths(), for the formats of these names (see isFormatChosen): empty
    stands for the formats scanned by default.
*/
juce::StringArray getDefaultSearchPaths (const juce::StringArray& formatNames);

/** The folders that VST_PATH and LXVST_PATH name but getDefaultSearchPaths() leaves out because
    their names are not UTF-8, in their order, each once, as escaped paths (see
    escapeBytesThatAreNotUtf8): no juce::String can name them, and a scan says it left them out.
    Empty where the defaults are the plug-in formats' own.
*/
juce::StringArray getDefaultSearchPathsNotUtf8();

/** As getDefaultSearchPathsNotUtf8(), for the formats of these names (empty: the default ones). */
juce::StringArray getDefaultSearchPathsNotUtf8 (const juce::StringArray& formatNames);

/** Drops the folders that do not belong in the defaults, keeping the order of the rest:
    - "C:\Program Files\Cakewalk\Vstplugins" in any letter case;
    - every path containing "\AppData\Local\Programs\Common\VST3" in any letter case (the
      per-user VST3 folder on Windows);
    - every path beginning with "/Users/" (per-user folders on macOS);
    - the home folder and every path inside it (per-user folders). A home folder that is
      empty or the root folder removes nothing.
*/
juce::StringArray filterDefaultSearchPaths (const juce::StringArray& paths, const juce::String& homeFolder);
