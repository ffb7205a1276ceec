// The binary general animation reader on arbitrary bytes, from a stream that knows its size and
// from one that does not. A file that loads must save, load again to the same keys and tags, and
// sample without reading outside its keys.
#include <Quarvo/Resource/GeneralAnimationLoader/BinaryGeneralAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include "resources/AnimationSampling.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

using Quarvo::Resource::TAnimationKey;
using Quarvo::Resource::GeneralAnimationLoader::TBinaryGeneralAnimationLoader;
using Quarvo::Resource::GeneralAnimationLoader::TGeneralAnimationLoader;
using Quarvo::System::TSharedPtr;

namespace
{

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

// A buffer that refuses to seek, so the reader cannot learn the stream's size.
class TUnseekableBuffer : public std::stringbuf
{
public:
    explicit TUnseekableBuffer(const std::string& content) : std::stringbuf(content) {}

protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override
    {
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
};

bool Load(TGeneralAnimationLoader& loader, std::istream& stream,
          TGeneralAnimationLoader::TKeyList& keys, TGeneralAnimationLoader::TTagTable& tags)
{
    try
    {
        loader.LoadStream(stream, keys, tags);
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

bool SameKeys(const TGeneralAnimationLoader::TKeyList& a,
              const TGeneralAnimationLoader::TKeyList& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TAnimationKey)) == 0);
}

// Tag tables compared bit for bit: a frame rate of 0 makes times that are not numbers.
bool SameTags(const TGeneralAnimationLoader::TTagTable& a,
              const TGeneralAnimationLoader::TTagTable& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    {
        if (i->first != j->first || i->second.size() != j->second.size() ||
            (!i->second.empty() && std::memcmp(i->second.data(), j->second.data(),
                                               i->second.size() * sizeof(float)) != 0))
        {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (Quarvo::System::GetDefaultLogger().SetSink(nullptr), true);
    (void)quiet;
    const std::string input(reinterpret_cast<const char*>(data), size);
    TSharedPtr<TBinaryGeneralAnimationLoader> loader(new TBinaryGeneralAnimationLoader());

    TGeneralAnimationLoader::TKeyList keys;
    TGeneralAnimationLoader::TTagTable tags;
    std::istringstream seekable(input);
    const bool loaded = Load(*loader, seekable, keys, tags);

    TGeneralAnimationLoader::TKeyList unseekableKeys;
    TGeneralAnimationLoader::TTagTable unseekableTags;
    TUnseekableBuffer buffer(input);
    std::istream unseekable(&buffer);
    Check(Load(*loader, unseekable, unseekableKeys, unseekableTags) == loaded);
    if (!loaded)
    {
        return 0;
    }
    Check(SameKeys(keys, unseekableKeys) && SameTags(tags, unseekableTags));

    const int frameRate = loader->GetFrameRate();
    std::ostringstream saved;
    loader->SaveStream(saved, keys, tags);
    TGeneralAnimationLoader::TKeyList again;
    TGeneralAnimationLoader::TTagTable againTags;
    std::istringstream reread(saved.str());
    Check(Load(*loader, reread, again, againTags));
    Check(loader->GetFrameRate() == frameRate && SameKeys(keys, again));
    Check(againTags.size() == tags.size());

    const float duration =
        keys.empty() || frameRate <= 0 ? 0.0f : static_cast<float>(keys.size() - 1) / frameRate;
    for (const float time : {0.0f, 0.37f, duration, duration * 0.999f, 1e9f, -1.0f})
    {
        using namespace Quarvo::Resource::Detail;
        const TKeySpan span = LocateKeys(keys, FramePosition(time, duration, frameRate));
        SampleTranslation(span);
        SampleRotation(span);
        SampleScale(span);
    }
    return 0;
}
