#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** True when XML 1.0 can hold every character of the text: tab, line feed, carriage return,
    U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to U+10FFFF. No other character (another
    control character, U+FFFE, U+FFFF) may stand in a document, not even as a character
    reference such as "&#1;": JUCE's parser reads one, but libxml2's and Python's refuse the
    whole file, and hosts read the cache with those.
*/
bool canXmlHold (const juce::String& text);

/** The text with each character that XML 1.0 cannot hold replaced by U+FFFD. */
juce::String replaceCharactersXmlCannotHold (const juce::String& text);

/** Does so in every text of the description that a plug-in writes itself: its name,
    descriptive name, manufacturer, category and version. True when anything was replaced.
*/
bool replaceCharactersXmlCannotHold (juce::PluginDescription& description);
