#pragma once

// Copies of the QvTone.lv2 data whose two plug-ins each have a binary of their own, of the
// tests' choosing, for the LV2 tests of the format and of the engine.

#include "../support/TestSupport.h"

namespace lv2test
{
    /** What a plug-in's binary is, in a copy of QvTone.lv2. */
    enum class Binary
    {
        thisMachine,  ///< the fixture bundle's own LV2 library, qv-tone.so
        x86,          ///< the same with the header of a 32-bit x86 build
        arm64,        ///< the same with the header of an ARM64 build
        noEntryPoint, ///< a library of this machine without lv2_descriptor
        missing
    };

    inline void putBinary (const juce::File& file, Binary binary)
    {
        if (binary == Binary::missing)
            return;

        const auto source = binary == Binary::noEntryPoint
                              ? juce::File (QV_FIXTURE_NO_ENTRY_VST)
                              : juce::File (QV_FIXTURE_LV2_TONE_BUNDLE).getChildFile ("qv-tone.so");
        EXPECT_TRUE (source.copyFileTo (file)) << file.getFullPathName();

        if (binary == Binary::x86 || binary == Binary::arm64)
        {
            // Only the header tells a build for another machine, and only the header is read.
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk()) << file.getFullPathName();
            out.setPosition (4);
            out.writeByte (binary == Binary::x86 ? 1 : 2); // ELFCLASS32, ELFCLASS64
            out.setPosition (0x12);
            out.writeShort (binary == Binary::x86 ? 3 : 183); // EM_386, EM_AARCH64
        }
    }

    /** A copy of QvTone.lv2's data in the folder whose manifest gives the gain a binary of its
        own, qv-gain.so, beside the tone's qv-tone.so: a bundle whose binaries need not agree.
    */
    inline juce::File makeToneBundle (const juce::File& folder, Binary tone, Binary gain)
    {
        const auto bundle = folder.getChildFile ("QvTone.lv2");
        EXPECT_TRUE (juce::File (QV_LV2_FIXTURES).getChildFile ("QvTone.lv2").copyDirectoryTo (bundle));
        EXPECT_TRUE (bundle.getChildFile ("manifest.ttl")
                         .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                           "<urn:qv:fixture:tone> a lv2:Plugin ; lv2:binary <qv-tone.so> ; rdfs:seeAlso <tone.ttl> .\n"
                                           "<urn:qv:fixture:gain> a lv2:Plugin ; lv2:binary <qv-gain.so> ; rdfs:seeAlso <gain.ttl> .\n"));
        putBinary (bundle.getChildFile ("qv-tone.so"), tone);
        putBinary (bundle.getChildFile ("qv-gain.so"), gain);
        return bundle;
    }
}
