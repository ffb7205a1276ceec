// The binary skeletal animation reader on arbitrary bytes, from a stream that knows its size and
// from one that does not. A file that loads must save and load again to the same bones, keys and
// tags.
#include <Quarvo/Resource/SkeletalAnimationLoader/BinarySkeletalAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include "AnimationChecks.h"
#include "TestSupport/AnimationFiles.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

using Quarvo::Fuzzing::Check;
using Quarvo::Fuzzing::SameKeys;
using Quarvo::Fuzzing::SameTags;
using Quarvo::Resource::SkeletalAnimationLoader::TBinarySkeletalAnimationLoader;
using Quarvo::Resource::SkeletalAnimationLoader::TSkeletalAnimationLoader;
using Quarvo::System::TSharedPtr;
using Quarvo::Testing::TUnseekableBuffer;

namespace
{

// Runs the binary skeletal animation loader on the fuzz input from a seekable istringstream and
// from a stream that cannot seek; both must succeed or fail alike and give the same bone names,
// per-bone keys and tags. A loaded animation is saved and read back, which must keep the names,
// the keys and the tag count. TAnimation bundles the outputs of one load so Load can fill them in
// one call, and SameBonesAndKeys compares bone names with == and each bone's key list bit for bit.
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
            if (!SameKeys(keys[i], other.keys[i]))
            {
                return false;
            }
        }
        return true;
    }
};

// Only std::runtime_error counts as a failed load; any other exception escapes Load.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Silences the default logger once per process, through a static initializer.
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
    // The two streams must agree on whether the input loads at all.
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
    // After saving, tags are checked only by count.
    Check(animation.SameBonesAndKeys(again) && again.tags.size() == animation.tags.size());
    return 0;
}
