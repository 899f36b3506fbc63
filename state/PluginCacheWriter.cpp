#include "state/PluginCacheWriter.h"

#include "state/FileReplacement.h"
#include "state/KnownPluginListLoader.h"

namespace
{
    constexpr std::string_view rootTag = "KNOWNPLUGINS";

    std::string_view bytesOf (const juce::String& text)
    {
        return text.getCharPointer().getAddress();
    }

    /** An element as JUCE writes it among the children of the root, with the line break that
        comes before it. JUCE writes it, so its escapes and its attribute wrapping are JUCE's own.
    */
    std::string serialize (const juce::PluginDescription& description)
    {
        juce::XmlElement root ("KNOWNPLUGINS");
        root.addChildElement (description.createXml().release());

        juce::MemoryOutputStream out;
        root.writeTo (out, juce::XmlElement::TextFormat().withoutHeader());

        // "<KNOWNPLUGINS>", then "\r\n" and the child, then "\r\n</KNOWNPLUGINS>\r\n".
        const std::string_view written (static_cast<const char*> (out.getData()), out.getDataSize());
        const auto opening = rootTag.size() + 2;
        const auto closing = rootTag.size() + 7;
        jassert (written.size() > opening + closing && written.substr (written.size() - closing) == "\r\n</KNOWNPLUGINS>\r\n");
        return std::string (written.substr (opening, written.size() - opening - closing));
    }
}

const std::string& PluginCacheWriter::textFor (const juce::PluginDescription& description)
{
    auto found = texts.find (bytesOf (description.fileOrIdentifier));

    if (found == texts.end())
    {
        FileTexts entry { description.fileOrIdentifier, {} };
        const auto key = bytesOf (entry.file);
        found = texts.emplace (key, std::move (entry)).first;
    }

    auto& fileTexts = found->second.texts;

    for (auto& text : fileTexts)
        if (text.deprecatedUid == description.deprecatedUid && text.uniqueId == description.uniqueId)
            return text.xml;

    fileTexts.push_back ({ description.deprecatedUid, description.uniqueId, serialize (description) });
    return fileTexts.back().xml;
}

const std::string& PluginCacheWriter::createDocument (const juce::KnownPluginList& list)
{
    // What XmlElement::writeTo gives for KnownPluginList::createXml(), piece by piece.
    document.assign ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KNOWNPLUGINS");

    readKnownTypes (list, [this] (const juce::Array<juce::PluginDescription>& types)
    {
        if (types.isEmpty())
        {
            document += "/>";
            return;
        }

        document += '>';

        for (const auto& type : types)
            document += textFor (type);

        document += "\r\n</KNOWNPLUGINS>";
    });

    document += "\r\n";
    return document;
}

bool PluginCacheWriter::save (juce::KnownPluginList& list, const juce::File& cacheFile)
{
    // A blacklisting lasts until the next save, so a file that failed once is tried again next scan.
    list.clearBlacklistedFiles();

    const auto& bytes = createDocument (list);
    cacheFile.getParentDirectory().createDirectory();
    return replaceFileContent (cacheFile, bytes.data(), bytes.size());
}

void PluginCacheWriter::forgetFile (const juce::String& fileOrIdentifier)
{
    texts.erase (bytesOf (fileOrIdentifier));
}

void PluginCacheWriter::forgetAll()
{
    texts.clear();
}
