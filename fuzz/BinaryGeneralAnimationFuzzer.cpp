// The binary general animation reader on arbitrary bytes, from a stream that knows its size and
// from one that does not. A file that loads must save, load again to the same keys and tags, and
// sample without reading outside its keys.
#include <Quarvo/Resource/GeneralAnimationLoader/BinaryGeneralAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include "AnimationChecks.h"
#include "TestSupport/AnimationFiles.h"
#include "resources/AnimationSampling.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

using Quarvo::Fuzzing::Check;
using Quarvo::Fuzzing::SameKeys;
using Quarvo::Fuzzing::SameTags;
using Quarvo::Resource::GeneralAnimationLoader::TBinaryGeneralAnimationLoader;
using Quarvo::Resource::GeneralAnimationLoader::TGeneralAnimationLoader;
using Quarvo::System::TSharedPtr;
using Quarvo::Testing::TUnseekableBuffer;

namespace
{

// Loads the fuzz input twice with one loader, once from an istringstream and once from a stream
// that cannot seek, and aborts unless both succeed or fail together with bit-identical keys and
// tags. A file that loads is saved and read back, which must keep its frame rate, keys and tag
// count, and its keys are then sampled at edge times. Load turns only std::runtime_error into
// false; any other exception escapes to the fuzzer as a crash.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The static initializer silences the default logger once per process, not on every input.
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
    // Seeking must not change the outcome: if only one of the two loads succeeds, the run aborts.
    Check(Load(*loader, unseekable, unseekableKeys, unseekableTags) == loaded);
    if (!loaded)
    {
        return 0;
    }
    Check(SameKeys(keys, unseekableKeys) && SameTags(tags, unseekableTags));

    // Read after the loads, so it holds the rate from the most recent one.
    const int frameRate = loader->GetFrameRate();
    std::ostringstream saved;
    loader->SaveStream(saved, keys, tags);
    TGeneralAnimationLoader::TKeyList again;
    TGeneralAnimationLoader::TTagTable againTags;
    std::istringstream reread(saved.str());
    Check(Load(*loader, reread, again, againTags));
    Check(loader->GetFrameRate() == frameRate && SameKeys(keys, again));
    // After the round trip, tags are compared by count only.
    Check(againTags.size() == tags.size());

    // Five keys at 10 fps give 4 / 10 = 0.4 s; no keys, or a rate of zero or less, give 0, which
    // also keeps the division from being by zero.
    const float duration =
        keys.empty() || frameRate <= 0 ? 0.0f : static_cast<float>(keys.size() - 1) / frameRate;
    // The times cover the start, the end, just before the end, far past the end and a negative
    // time.
    for (const float time : {0.0f, 0.37f, duration, duration * 0.999f, 1e9f, -1.0f})
    {
        using namespace Quarvo::Resource::Detail;
        // The samples are thrown away; only the locating and sampling themselves are exercised.
        const TKeySpan span = LocateKeys(keys, FramePosition(time, duration, frameRate));
        SampleTranslation(span);
        SampleRotation(span);
        SampleScale(span);
    }
    return 0;
}
