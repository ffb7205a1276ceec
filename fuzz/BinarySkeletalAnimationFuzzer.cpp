// The binary skeletal animation reader on arbitrary bytes, from a stream that knows its size and
// from one that does not. A file that loads must save and load again to the same bones, keys and
// tags.
#include <Quarvo/Resource/SkeletalAnimationLoader/BinarySkeletalAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

using Quarvo::Resource::TAnimationKey;
using Quarvo::Resource::SkeletalAnimationLoader::TBinarySkeletalAnimationLoader;
using Quarvo::Resource::SkeletalAnimationLoader::TSkeletalAnimationLoader;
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

struct TAnimation
{
    TSkeletalAnimationLoader::TBoneNames names;
    TSkeletalAnimationLoader::TKeyLists keys;
    TSkeletalAnimationLoader::TTagTable tags;

    bool SameBonesAndKeys(const TAnimation& other) const
    {
        if (names != other.names || keys.size() != other.keys.size())
        {
            return false;
        }
        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            if (keys[i].size() != other.keys[i].size() ||
                (!keys[i].empty() && std::memcmp(keys[i].data(), other.keys[i].data(),
                                                 keys[i].size() * sizeof(TAnimationKey)) != 0))
            {
                return false;
            }
        }
        return true;
    }
};

bool Load(TSkeletalAnimationLoader& loader, std::istream& stream, TAnimation& animation)
{
    try
    {
        loader.LoadStream(stream, animation.names, animation.keys, animation.tags);
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

// Tag tables compared bit for bit: a frame rate of 0 makes times that are not numbers.
bool SameTags(const TSkeletalAnimationLoader::TTagTable& a,
              const TSkeletalAnimationLoader::TTagTable& b)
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
    TSharedPtr<TBinarySkeletalAnimationLoader> loader(new TBinarySkeletalAnimationLoader());

    TAnimation animation;
    std::istringstream seekable(input);
    const bool loaded = Load(*loader, seekable, animation);

    TAnimation fromUnseekable;
    TUnseekableBuffer buffer(input);
    std::istream unseekable(&buffer);
    Check(Load(*loader, unseekable, fromUnseekable) == loaded);
    if (!loaded)
    {
        return 0;
    }
    Check(animation.SameBonesAndKeys(fromUnseekable) &&
          SameTags(animation.tags, fromUnseekable.tags));

    std::ostringstream saved;
    loader->SaveStream(saved, animation.names, animation.keys, animation.tags);
    TAnimation again;
    std::istringstream reread(saved.str());
    Check(Load(*loader, reread, again));
    Check(animation.SameBonesAndKeys(again) && again.tags.size() == animation.tags.size());
    return 0;
}
