// glTF assets of arbitrary bytes through the importer: an asset is either converted or refused
// with TInterchangeError; anything else (a crash, another exception) is a finding.
#include <Quarvo/Interchange/GltfImporter.h>
#include <Quarvo/System/Logger.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silenced = (Quarvo::System::GetDefaultLogger().SetSink(nullptr), true);
    static_cast<void>(silenced);
    static const Quarvo::Interchange::TGltfImporter importer({}, 30);
    try
    {
        importer.ImportBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz.glb");
    }
    catch (const Quarvo::Interchange::TInterchangeError&)
    {
    }
    return 0;
}
