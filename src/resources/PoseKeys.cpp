/*
 * Builds and samples the blocked key copy that TPoseKeys declares. Build splits the bones into
 * copied tracks (as long as the first) and others, records each copied bone's slot and writes
 * every frame as full four-lane blocks followed by one partial block. Sample finds one index and
 * weight for the frame, blends pairs of full blocks with AVX when available and the rest with SSE,
 * widens the partial block to four lanes, then samples the other bones from their lists.
 */
#include "resources/PoseKeys.h"

#include "resources/PoseBlend.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

namespace
{

using PoseLayout::BlockFloats;
using PoseLayout::Components;
using PoseLayout::Lanes;

// Vector operations over one block of four bones, with the SSE2 every x86-64 processor has.
struct TSseOps
{
    using TVector = __m128;
    // One block per vector, so TPoseBlend's quarter loop runs once and Quarter hands the vector
    // back whole.
    static constexpr std::size_t Blocks = 1;

    static TVector Load(const float* p) { return _mm_loadu_ps(p); }
    static __m128 Quarter(TVector v, std::size_t) { return v; }
    static TVector Zero() { return _mm_setzero_ps(); }
    static TVector Splat(float v) { return _mm_set1_ps(v); }
    static TVector Add(TVector a, TVector b) { return _mm_add_ps(a, b); }
    static TVector Sub(TVector a, TVector b) { return _mm_sub_ps(a, b); }
    static TVector Mul(TVector a, TVector b) { return _mm_mul_ps(a, b); }
    static TVector Div(TVector a, TVector b) { return _mm_div_ps(a, b); }
    static TVector Sqrt(TVector a) { return _mm_sqrt_ps(a); }
    static TVector And(TVector a, TVector b) { return _mm_and_ps(a, b); }
    static TVector AndNot(TVector a, TVector b) { return _mm_andnot_ps(a, b); }
    static TVector Or(TVector a, TVector b) { return _mm_or_ps(a, b); }
    static TVector Xor(TVector a, TVector b) { return _mm_xor_ps(a, b); }
    static TVector Less(TVector a, TVector b) { return _mm_cmplt_ps(a, b); }
    static TVector Equal(TVector a, TVector b) { return _mm_cmpeq_ps(a, b); }
    static bool Any(TVector mask) { return _mm_movemask_ps(mask) != 0; }
    static bool All(TVector mask) { return _mm_movemask_ps(mask) == 0xF; }
};

using TSseBlend = TPoseBlend<TSseOps>;

} // namespace

std::unique_ptr<TPoseKeys> TPoseKeys::Build(const TKeyLists& lists)
{
    // Only the first list's length is checked; it sets the key count every copied track must
    // match.
    if (lists.empty() || lists.front().size() < 2)
    {
        return nullptr;
    }
    std::unique_ptr<TPoseKeys> copy(new TPoseKeys());
    copy->m_KeyCount = lists.front().size();
    // A track is copied only when its length equals the first's, so the first bone is always
    // copied; both vectors keep list order.
    for (std::size_t bone = 0; bone < lists.size(); ++bone)
    {
        (lists[bone].size() == copy->m_KeyCount ? copy->m_Copied : copy->m_Others)
            .push_back(static_cast<int>(bone));
    }

    const std::size_t bones = copy->m_Copied.size();
    const std::size_t fullBlocks = bones / Lanes;
    // Example: 6 copied bones give fullBlocks 1 and tail 2, so a frame holds 32 + 16 = 48 floats.
    const std::size_t tail = bones % Lanes;
    copy->m_FrameFloats = bones * Components;
    // Sized for every bone so Locate can index by bone; bones not copied keep stride 0.
    copy->m_Slots.resize(lists.size());
    for (std::size_t slot = 0; slot < bones; ++slot)
    {
        const std::size_t block = slot / Lanes;
        TSlot& place = copy->m_Slots[static_cast<std::size_t>(copy->m_Copied[slot])];
        place.offset = block * BlockFloats + slot % Lanes;
        // Continuing the example, slot 5 is in block 1: offset 32 + 1 = 33, stride 2.
        place.stride = block < fullBlocks ? Lanes : tail;
    }
    copy->m_Values.resize(copy->m_KeyCount * bones * Components);
    float* out = copy->m_Values.data();
    for (std::size_t frame = 0; frame < copy->m_KeyCount; ++frame)
    {
        // The extra pass writes the partial block; with a tail of 0 it writes nothing.
        for (std::size_t block = 0; block <= fullBlocks; ++block)
        {
            const std::size_t lanes = block < fullBlocks ? Lanes : tail;
            for (std::size_t lane = 0; lane < lanes; ++lane)
            {
                const TAnimationKey& key =
                    lists[static_cast<std::size_t>(copy->m_Copied[block * Lanes + lane])][frame];
                const float values[Components] = {
                    key.translation.x, key.translation.y, key.translation.z, key.rotation.x,
                    key.rotation.y,    key.rotation.z,    key.rotation.w,    key.scale};
                for (std::size_t c = 0; c < Components; ++c)
                {
                    out[c * lanes + lane] = values[c];
                }
            }
            out += lanes * Components;
        }
    }
    return copy;
}

std::size_t TPoseKeys::GetByteSize() const
{
    return m_Values.size() * sizeof(float) + (m_Copied.size() + m_Others.size()) * sizeof(int) +
           m_Slots.size() * sizeof(TSlot);
}

void TPoseKeys::Sample(float frame, const TKeyLists& lists, TAnimationKey* pose) const
{
    // The index and weight of every copied track, as LocateKeys finds them for one.
    const std::size_t last = m_KeyCount - 1;
    // Frames at or past the last key clamp to it: with 10 keys, frame 3.25 gives index 3 and
    // weight 0.25, frame 9.5 gives index 9 and weight 0.
    const auto index = frame < static_cast<float>(last) ? static_cast<std::size_t>(frame) : last;
    const std::size_t frameFloats = m_Copied.size() * Components;
    const float* from = m_Values.data() + index * frameFloats;
    // At the last key both ends are one frame and the weight stays 0, which TPoseBlend returns
    // exactly.
    const float* to = from;
    float weight = 0.0f;
    if (index < last)
    {
        to = from + frameFloats;
        weight = frame - static_cast<float>(index);
    }
    // The two frames of a random time are far from those of the last one: their lines are
    // fetched side by side rather than one by one as the blend reaches them.
    Prefetch(from, static_cast<std::size_t>(to - from) + frameFloats);

    const std::size_t fullBlocks = m_Copied.size() / Lanes;
    std::size_t k = 0;
    // HasAvx is asked once; the function-local static keeps its answer.
    static const bool wide = HasAvx();
    if (wide)
    {
        // AVX takes blocks in pairs: 5 full blocks give 4 to AVX and 1 to the SSE loop.
        k = fullBlocks - fullBlocks % 2;
        BlendBlocksAvx(from, to, weight, k, m_Copied.data(), pose);
    }
    for (; k < fullBlocks; ++k)
    {
        TSseBlend::Blend(from + k * BlockFloats, to + k * BlockFloats, weight,
                         m_Copied.data() + k * Lanes, pose);
    }
    const std::size_t tail = m_Copied.size() % Lanes;
    if (tail != 0)
    {
        // The last block holds runs of `tail` lanes: spread them to four, the rest zero.
        alignas(16) float a[BlockFloats] = {};
        alignas(16) float b[BlockFloats] = {};
        const std::size_t offset = fullBlocks * BlockFloats;
        for (std::size_t c = 0; c < Components; ++c)
        {
            // Source runs are `tail` floats long; the scratch runs are four, as in a full block.
            std::copy_n(from + offset + c * tail, tail, a + c * Lanes);
            std::copy_n(to + offset + c * tail, tail, b + c * Lanes);
        }
        // Lanes past the tail blend zeros into scratch keys that are not kept.
        static constexpr int Scratch[Lanes] = {0, 1, 2, 3};
        TAnimationKey keys[Lanes];
        // Scratch indices write into the local keys, so padded lanes never reach pose.
        TSseBlend::Blend(a, b, weight, Scratch, keys);
        for (std::size_t lane = 0; lane < tail; ++lane)
        {
            pose[m_Copied[fullBlocks * Lanes + lane]] = keys[lane];
        }
    }

    for (const int bone : m_Others)
    {
        // Tracks of other lengths find their own index and weight per bone.
        pose[bone] = SampleKey(LocateKeys(lists[static_cast<std::size_t>(bone)], frame));
    }
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
