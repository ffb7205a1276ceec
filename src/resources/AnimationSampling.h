#ifndef QUARVO_SRC_RESOURCES_ANIMATIONSAMPLING_H
#define QUARVO_SRC_RESOURCES_ANIMATIONSAMPLING_H

#include "Math/QuaternionSlerp.h"

#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>
#include <Quarvo/Resource/resources/Animation.h>

#include <cmath>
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

/// The frame position of `time` in a looping animation: the time wrapped into one loop, times
/// the frame rate. Keys are evenly spaced, so the key index follows from it without a search.
/// Negative and NaN times, and animations without extent, give frame 0.
inline float FramePosition(float time, float duration, int frameRate)
{
    if (!(duration > 0.0f) || !(time > 0.0f))
    {
        return 0.0f;
    }
    const float loops = time / duration;
    float phase;
    if (loops < 2147483648.0f)
    {
        phase = time - duration * static_cast<float>(static_cast<std::int32_t>(loops));
    }
    else
    {
        // Beyond the int32 range the truncation cannot be written as a cast; fmod gives the
        // exact remainder, which is what the subtraction approximates.
        phase = std::fmod(time, duration);
    }
    const float frame = phase * static_cast<float>(frameRate);
    return frame > 0.0f ? frame : 0.0f;
}

/// The keys around frame position `frame` (see FramePosition). Positions at or past the last key
/// of `keys` hold the last key: a track shorter than the one that set the duration, or a phase
/// that rounded up to the full loop, must not read past the end.
inline TKeySpan LocateKeys(const std::vector<TAnimationKey>& keys, float frame)
{
    TKeySpan span;
    if (keys.empty())
    {
        return span;
    }
    const std::size_t last = keys.size() - 1;
    // `frame` is not negative, and comparing before converting keeps the cast in range; the
    // index test catches a last index that the float comparison rounded.
    const auto index = frame < static_cast<float>(last) ? static_cast<std::size_t>(frame) : last;
    if (index >= last)
    {
        span.from = span.to = &keys[last];
        return span;
    }
    span.from = &keys[index];
    span.to = &keys[index + 1];
    span.weight = frame - static_cast<float>(index);
    return span;
}

inline Math::Vec3 SampleTranslation(const TKeySpan& span)
{
    if (span.from == nullptr)
    {
        return Math::Vec3();
    }
    const float w = span.weight;
    return (1.0f - w) * span.from->translation + w * span.to->translation;
}

inline Math::Quaternion SampleRotation(const TKeySpan& span)
{
    if (span.from == nullptr)
    {
        return Math::Quaternion();
    }
    return Math::Detail::Slerp(span.weight, span.from->rotation, span.to->rotation);
}

inline float SampleScale(const TKeySpan& span)
{
    if (span.from == nullptr)
    {
        return 1.0f;
    }
    const float w = span.weight;
    return (1.0f - w) * span.from->scale + w * span.to->scale;
}

/// The whole key blended from `span`: translation, rotation and scale as the three functions
/// above give them, with zero reserved bytes.
inline TAnimationKey SampleKey(const TKeySpan& span)
{
    TAnimationKey key;
    key.translation = SampleTranslation(span);
    key.rotation = SampleRotation(span);
    key.scale = SampleScale(span);
    return key;
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
