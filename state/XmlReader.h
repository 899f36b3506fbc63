#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

/** Reads an XML document, as JUCE writes them, into JUCE's XmlElement: elements with
    attributes, text (entities and character references resolved, CDATA as text, text of
    blanks alone left out, as juce::parseXML leaves it out), with comments and processing
    instructions passed over.

    Written for files from outside: it never recurses, and reads each byte a bounded number
    of times, so neither nesting nor markup can overflow the stack or make it loop (JUCE's
    own parser does both). Nothing comes back for text that is not well-formed UTF-8 XML with
    one root element, that nests deeper than `maxDepth`, gives an element more than 64
    attributes (JUCE looks each up among those before it) or names outside ASCII, or that has
    a document type declaration: JUCE never writes one, and its entities are a way to make
    a small file large.
*/
std::unique_ptr<juce::XmlElement> readXml (std::string_view text, int maxDepth = 256);
