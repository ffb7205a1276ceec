#ifndef QUARVO_SRC_RESOURCES_ANIMATIONSAMPLING_H
#define QUARVO_SRC_RESOURCES_ANIMATIONSAMPLING_H

#include "Math/QuaternionSlerp.h"

#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/resources/Animation.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// The two keys a sample blends and the weight of the second. Without keys both are null.
struct TKeySpan
{
    const TAnimationKey* from = nullptr;
    const TAnimationKey* to = nullptr;
    float weight = 0.0f;
};

/// The remainder of `time` over `duration`, for times of 2^31 loops and more, where the
/// truncated loop count cannot be written as a cast: fmod gives the exact remainder, which is
/// what the subtraction in FramePosition approximates. Out of line: no common time gets here.
[[gnu::noinline, gnu::cold]] inline float LongTimePhase(float time, float duration)
{
    return std::fmod(time, duration);
}

/// A count below 2^63 as a float, through a signed integer, which converts in one instruction.
QUARVO_ALWAYS_INLINE float CountAsFloat(std::size_t count)
{
    return static_cast<float>(static_cast<std::int64_t>(count));
}

/// The frame position of `time` in a looping animation: the time wrapped into one loop, times
/// the frame rate. Keys are evenly spaced, so the key index follows from it without a search.
/// Negative and NaN times, and animations without extent, give frame 0.
QUARVO_ALWAYS_INLINE float FramePosition(float time, float duration, int frameRate)
{
    if (!(duration > 0.0f) || !(time > 0.0f))
    {
        return 0.0f;
    }
    const float loops = time / duration;
    const float phase = loops < 2147483648.0f
                            ? time - duration * static_cast<float>(static_cast<std::int32_t>(loops))
                            : LongTimePhase(time, duration);
    const float frame = phase * static_cast<float>(frameRate);
    return frame > 0.0f ? frame : 0.0f;
}

/// The index of the first of the two keys around frame position `frame` (see FramePosition) in
/// a track whose last key is `last`: positions at or past the last key give `last`.
QUARVO_ALWAYS_INLINE std::size_t KeyIndex(float frame, std::size_t last)
{
    // `frame` is not negative, and comparing before converting keeps the conversion in range
    // (through a signed integer, which converts in one instruction); the callers' index test
    // catches a last index that the float comparison rounded.
    return frame < CountAsFloat(last) ? static_cast<std::size_t>(static_cast<std::int64_t>(frame))
                                      : last;
}

/// The keys around frame position `frame` (see FramePosition). Positions at or past the last key
/// of `keys` hold the last key: a track shorter than the one that set the duration, or a phase
/// that rounded up to the full loop, must not read past the end.
QUARVO_ALWAYS_INLINE TKeySpan LocateKeys(const std::vector<TAnimationKey>& keys, float frame)
{
    TKeySpan span;
    if (keys.empty())
    {
        return span;
    }
    const std::size_t last = keys.size() - 1;
    const std::size_t index = KeyIndex(frame, last);
    if (index >= last)
    {
        span.from = span.to = &keys[last];
        return span;
    }
    span.from = &keys[index];
    span.to = &keys[index + 1];
    span.weight = frame - CountAsFloat(index);
    return span;
}

/// The translation and scale blend: `a` weighted 1 - w, `b` weighted w.
QUARVO_ALWAYS_INLINE Math::Vec3 Lerp(float w, const Math::Vec3& a, const Math::Vec3& b)
{
    return (1.0f - w) * a + w * b;
}
QUARVO_ALWAYS_INLINE float Lerp(float w, float a, float b)
{
    return (1.0f - w) * a + w * b;
}

/// A key read where it lies, as a TAnimationKey.
struct TKeyReader
{
    const TAnimationKey* key;

    Math::Vec3 Translation() const { return key->translation; }
    Math::Quaternion Rotation() const { return key->rotation; }
    float Scale() const { return key->scale; }
};

/// The samplers of one part of a key, or of the whole key, from the two keys around a time (the
/// same key twice, at weight 0, past the last one), and their values without keys.
struct TTranslationSampler
{
    static Math::Vec3 None() { return Math::Vec3(); }
    template <class TKey>
    QUARVO_ALWAYS_INLINE static Math::Vec3 Blend(const TKey& from, const TKey& to, float w)
    {
        return Lerp(w, from.Translation(), to.Translation());
    }
};

struct TRotationSampler
{
    static Math::Quaternion None() { return Math::Quaternion(); }
    template <class TKey>
    QUARVO_ALWAYS_INLINE static Math::Quaternion Blend(const TKey& from, const TKey& to, float w)
    {
        return Math::Detail::Slerp(w, from.Rotation(), to.Rotation());
    }
};

struct TScaleSampler
{
    static float None() { return 1.0f; }
    template <class TKey>
    QUARVO_ALWAYS_INLINE static float Blend(const TKey& from, const TKey& to, float w)
    {
        return Lerp(w, from.Scale(), to.Scale());
    }
};

/// The whole key: translation, rotation and scale as the three samplers above give them, with
/// zero reserved bytes.
struct TKeySampler
{
    static TAnimationKey None() { return TAnimationKey(); }
    template <class TKey>
    QUARVO_ALWAYS_INLINE static TAnimationKey Blend(const TKey& from, const TKey& to, float w)
    {
        TAnimationKey key;
        key.translation = TTranslationSampler::Blend(from, to, w);
        key.scale = TScaleSampler::Blend(from, to, w);
        key.rotation = TRotationSampler::Blend(from, to, w);
        return key;
    }
};

/// `TSampler` applied to the keys of `span`.
template <class TSampler>
QUARVO_ALWAYS_INLINE auto SampleSpan(const TKeySpan& span)
{
    if (span.from == nullptr)
    {
        return TSampler::None();
    }
    return TSampler::Blend(TKeyReader{span.from}, TKeyReader{span.to}, span.weight);
}

inline Math::Vec3 SampleTranslation(const TKeySpan& span)
{
    return SampleSpan<TTranslationSampler>(span);
}

inline Math::Quaternion SampleRotation(const TKeySpan& span)
{
    return SampleSpan<TRotationSampler>(span);
}

inline float SampleScale(const TKeySpan& span)
{
    return SampleSpan<TScaleSampler>(span);
}

/// The whole key blended from `span`: translation, rotation and scale as the three functions
/// above give them, with zero reserved bytes.
inline TAnimationKey SampleKey(const TKeySpan& span)
{
    return SampleSpan<TKeySampler>(span);
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
