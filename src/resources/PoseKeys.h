#ifndef QUARVO_SRC_RESOURCES_POSEKEYS_H
#define QUARVO_SRC_RESOURCES_POSEKEYS_H

#include "resources/AnimationSampling.h"

#include <Quarvo/Resource/resources/Animation.h>

#include <xmmintrin.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// The layout of TPoseKeys: a frame holds the copied bones in blocks of four, each block the
/// eight numbers of a key (translation x y z, rotation x y z w, scale) as runs of four lanes.
namespace PoseLayout
{
constexpr std::size_t Lanes = 4;
constexpr std::size_t Components = 8;
constexpr std::size_t BlockFloats = Lanes * Components;
} // namespace PoseLayout

/// A key of the copy read where it lies: its eight numbers `stride` floats apart. `TStride` is
/// std::size_t, or a std::integral_constant for the stride of whole blocks, which turns the
/// reads into fixed offsets.
template <class TStride = std::size_t>
struct TStridedKeyReader
{
    const float* values;
    TStride stride;

    Math::Vec3 Translation() const
    {
        return Math::Vec3(values[0], values[stride], values[2 * stride]);
    }
    Math::Quaternion Rotation() const
    {
        return Math::Quaternion(values[3 * stride], values[4 * stride], values[5 * stride],
                                values[6 * stride]);
    }
    float Scale() const { return values[7 * stride]; }
};

/// The two keys of the copy that a sample blends: the first at `from`, the second `distance`
/// floats further (0: the same key), and the weight of the second.
struct TStridedSpan
{
    const float* from = nullptr;
    std::size_t stride = 0;
    std::size_t distance = 0;
    float weight = 0.0f;
};

/// A frame-major copy of the key tracks of a skeletal animation, laid out so that the pose of
/// every bone at one time is blended from two neighbouring runs of memory, four bones at a time.
///
/// Only the tracks as long as the first one are copied (their keys then share one index and
/// weight per time); the others are sampled from their lists. Within a frame the copied bones
/// come in blocks of four, each block holding the eight numbers of a key (translation x y z,
/// rotation x y z w, scale) as eight runs of four lanes; the last block holds only the bones that
/// remain, so a frame takes 32 bytes per bone, less than the 36 of a key.
class TPoseKeys
{
public:
    using TKeyLists = std::vector<std::vector<TAnimationKey>>;

    /// The copy of `lists`; null when no track has two keys or more (nothing then to blend).
    static std::unique_ptr<TPoseKeys> Build(const TKeyLists& lists);

    /// The bytes the copy holds.
    std::size_t GetByteSize() const;

    /// Fills `pose[i]` with bone i's key at frame position `frame` (see FramePosition), for every
    /// list of `lists` (those the copy was built from): translation and scale blended linearly,
    /// rotation spherically, as the per-bone samplers do. `pose` holds lists.size() keys; their
    /// reserved bytes become zero.
    void Sample(float frame, const TKeyLists& lists, TAnimationKey* pose) const;

    /// Whether `bone` is in the copy. When it is, `span` receives its keys around `frame`, the
    /// keys LocateKeys finds in its list.
    QUARVO_ALWAYS_INLINE bool Locate(int bone, float frame, TStridedSpan& span) const
    {
        if (static_cast<std::size_t>(static_cast<unsigned int>(bone)) >= m_Slots.size())
        {
            return false;
        }
        const TSlot& slot = m_Slots[static_cast<std::size_t>(bone)];
        if (slot.stride == 0)
        {
            return false;
        }
        const std::size_t last = m_KeyCount - 1;
        const std::size_t index = KeyIndex(frame, last);
        span.from = m_Values.data() + index * m_FrameFloats + slot.offset;
        span.stride = slot.stride;
        if (index >= last)
        {
            span.distance = 0;
            span.weight = 0.0f;
            return true;
        }
        span.distance = m_FrameFloats;
        span.weight = frame - CountAsFloat(index);
        return true;
    }

    /// Asks for the `count` floats at `first` ahead of their use.
    static void Prefetch(const float* first, std::size_t count)
    {
        constexpr std::size_t LineFloats = 16;
        for (std::size_t i = 0; i < count; i += LineFloats)
        {
            _mm_prefetch(reinterpret_cast<const char*>(first + i), _MM_HINT_T0);
        }
    }

private:
    /// Where a bone's numbers are in a frame: its first, and the distance between them; a
    /// stride of 0 for a bone not in the copy.
    struct TSlot
    {
        std::size_t offset = 0;
        std::size_t stride = 0;
    };

    TPoseKeys() = default;

    std::size_t m_KeyCount = 0;
    /// The bones of the copy in copy order, and those sampled from their lists.
    std::vector<int> m_Copied;
    std::vector<int> m_Others;
    /// The place of each bone's numbers in a frame.
    std::vector<TSlot> m_Slots;
    std::size_t m_FrameFloats = 0;
    /// m_KeyCount frames of m_FrameFloats floats each (8 a bone).
    std::vector<float> m_Values;
};

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
