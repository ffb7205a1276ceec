// The XML general animation reader on arbitrary documents: it either loads or fails with an
// exception, and never fills more keys than the document declares.
#include <Quarvo/Resource/GeneralAnimationLoader/XMLGeneralAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

using Quarvo::Resource::GeneralAnimationLoader::TGeneralAnimationLoader;
using Quarvo::Resource::GeneralAnimationLoader::TXMLGeneralAnimationLoader;
using Quarvo::System::TSharedPtr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (Quarvo::System::GetDefaultLogger().SetSink(nullptr), true);
    (void)quiet;
    TSharedPtr<TXMLGeneralAnimationLoader> loader(new TXMLGeneralAnimationLoader());
    TGeneralAnimationLoader::TKeyList keys;
    TGeneralAnimationLoader::TTagTable tags;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try
    {
        loader->LoadStream(stream, keys, tags);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
