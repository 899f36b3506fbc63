// A plug-in library's header and export table, as inspectPluginBinary reads them before a
// file is loaded: any file in a plug-in folder, built for any machine or for none. Each input
// is read as it would be for this program and for a Windows x64 one, with no entry points, the
// VST ones and the VST3 one, and once more from a stream that cannot tell its length (a pipe).

#include "FuzzInput.h"

#include "scanning/PluginBinary.h"

namespace
{
    class UnknownLengthStream final : public juce::InputStream
    {
    public:
        explicit UnknownLengthStream (juce::InputStream& s) : source (s) {}

        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return source.isExhausted(); }
        int read (void* destination, int maxBytes) override { return source.read (destination, maxBytes); }
        juce::int64 getPosition() override { return source.getPosition(); }
        bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    private:
        juce::InputStream& source;
    };

    void checkVerdict (const PluginBinaryVerdict& verdict, const juce::StringArray& entryPoints)
    {
        using Kind = PluginBinaryVerdict::Kind;

        if (entryPoints.isEmpty())
            fuzzinput::check (verdict.kind != Kind::noEntryPoint, "no entry point was found where none was asked for");

        fuzzinput::check ((verdict.kind == Kind::incompatible) == verdict.reason.isNotEmpty(),
                          "an incompatible file has no reason, or another verdict has one");
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    BinaryTarget windowsX64;
    windowsX64.container = BinaryTarget::Container::pe;
    windowsX64.machine = 0x8664; // IMAGE_FILE_MACHINE_AMD64

    const juce::StringArray entryPointSets[] = { {}, { "VSTPluginMain", "main" }, { "GetPluginFactory" } };

    for (const auto& target : { getThisProgramsTarget(), windowsX64 })
    {
        for (const auto& entryPoints : entryPointSets)
        {
            juce::MemoryInputStream stream (data, size, false);
            checkVerdict (inspectPluginBinary (stream, entryPoints, target), entryPoints);
        }

        juce::MemoryInputStream source (data, size, false);
        UnknownLengthStream stream (source);
        checkVerdict (inspectPluginBinary (stream, entryPointSets[1], target), entryPointSets[1]);
    }

    return 0;
}
