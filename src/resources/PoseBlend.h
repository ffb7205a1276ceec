#ifndef QUARVO_SRC_RESOURCES_POSEBLEND_H
#define QUARVO_SRC_RESOURCES_POSEBLEND_H

#include "resources/PoseKeys.h"

#include <Quarvo/Resource/resources/Animation.h>

#include <xmmintrin.h>

#include <cstddef>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// The blend of whole blocks of bones, written once over the vector operations `TOps` gives:
/// TOps::TVector holds TOps::Blocks blocks of four bones (one lane a bone), loaded by
/// TOps::Load from consecutive blocks of a frame and taken apart again by TOps::Quarter.
/// The results are those of the per-bone samplers: translation and scale blended linearly,
/// rotations as Math::Quaternion::Slerp turns them, to within rounding.
template <class TOps>
class TPoseBlend
{
public:
    using TVector = typename TOps::TVector;

    /// The bones of TOps::Blocks blocks at weight `weight` (0 <= weight < 1) from the blocks at
    /// `a` to those at `b`, written to the keys of `bones` (one per lane, in block order).
    static void Blend(const float* a, const float* b, float weight, const int* bones,
                      TAnimationKey* pose)
    {
        const TVector t = TOps::Splat(weight);
        const TVector u = TOps::Splat(1.0f - weight);
        TVector out[PoseLayout::Components];
        // Translation and scale, in the order of the per-bone samplers' arithmetic.
        static constexpr std::size_t Linear[] = {0, 1, 2, 7};
        for (const std::size_t c : Linear)
        {
            out[c] = TOps::Add(TOps::Mul(u, Load(a, c)), TOps::Mul(t, Load(b, c)));
        }
        TVector qa[4];
        TVector qb[4];
        for (std::size_t i = 0; i < 4; ++i)
        {
            qa[i] = Load(a, 3 + i);
            qb[i] = Load(b, 3 + i);
        }
        if (weight == 0.0f)
        {
            // At a key the rotation is the key's own, exactly as Slerp gives it.
            for (std::size_t i = 0; i < 4; ++i)
            {
                out[3 + i] = qa[i];
            }
        }
        else
        {
            Slerp(qa, qb, t, u, out + 3);
        }
        for (std::size_t quarter = 0; quarter < TOps::Blocks; ++quarter)
        {
            __m128 parts[PoseLayout::Components];
            for (std::size_t c = 0; c < PoseLayout::Components; ++c)
            {
                parts[c] = TOps::Quarter(out[c], quarter);
            }
            Store(parts, bones + quarter * PoseLayout::Lanes, PoseLayout::Lanes, pose);
        }
    }

    /// Writes lanes [0, count) of a block (`parts`, one vector per component) to the keys of
    /// `bones`: the reserved word zero, the translation, the rotation and the scale.
    static void Store(const __m128* parts, const int* bones, std::size_t count, TAnimationKey* pose)
    {
        static_assert(sizeof(TAnimationKey) == 36 && offsetof(TAnimationKey, translation) == 4 &&
                          offsetof(TAnimationKey, rotation) == 16 &&
                          offsetof(TAnimationKey, scale) == 32,
                      "a key is the reserved word, translation, rotation and scale");
        __m128 head0 = _mm_setzero_ps();
        __m128 head1 = parts[0];
        __m128 head2 = parts[1];
        __m128 head3 = parts[2];
        _MM_TRANSPOSE4_PS(head0, head1, head2, head3);
        __m128 rotation0 = parts[3];
        __m128 rotation1 = parts[4];
        __m128 rotation2 = parts[5];
        __m128 rotation3 = parts[6];
        _MM_TRANSPOSE4_PS(rotation0, rotation1, rotation2, rotation3);
        const __m128 heads[4] = {head0, head1, head2, head3};
        const __m128 rotations[4] = {rotation0, rotation1, rotation2, rotation3};
        alignas(16) float scales[4];
        _mm_store_ps(scales, parts[7]);
        for (std::size_t j = 0; j < count; ++j)
        {
            auto* key = reinterpret_cast<float*>(pose + bones[j]);
            _mm_storeu_ps(key, heads[j]);
            _mm_storeu_ps(key + 4, rotations[j]);
            key[8] = scales[j];
        }
    }

private:
    // The cosine above which Slerp blends linearly and normalises.
    static constexpr float NearlyParallelCosine = 0.9995f;

    static TVector Load(const float* blocks, std::size_t component)
    {
        return TOps::Load(blocks + component * PoseLayout::Lanes);
    }

    static TVector Dot(const TVector* a, const TVector* b)
    {
        return TOps::Add(TOps::Add(TOps::Add(TOps::Mul(a[0], b[0]), TOps::Mul(a[1], b[1])),
                                   TOps::Mul(a[2], b[2])),
                         TOps::Mul(a[3], b[3]));
    }

    static TVector Select(TVector mask, TVector whenSet, TVector otherwise)
    {
        return TOps::Or(TOps::And(mask, whenSet), TOps::AndNot(mask, otherwise));
    }

    // acos(c) for 0 <= c < 1 as sqrt(1 - c) times a polynomial (absolute error below 3e-8).
    // 1 - c is exact for these c, so the result keeps its precision next to 1.
    static TVector ArcCosine(TVector c, TVector oneMinusC)
    {
        static constexpr float Coefficients[] = {0.0066700901f,  -0.0170881256f, 0.0308918810f,
                                                 -0.0501743046f, 0.0889789874f,  -0.2145988016f,
                                                 1.5707963050f};
        TVector p = TOps::Splat(-0.0012624911f);
        for (const float coefficient : Coefficients)
        {
            p = TOps::Add(TOps::Mul(p, c), TOps::Splat(coefficient));
        }
        return TOps::Mul(TOps::Sqrt(oneMinusC), p);
    }

    // sin(x) for 0 <= x <= pi/2 by its Taylor series to x^11 (error below 6e-8).
    static TVector Sine(TVector x)
    {
        const TVector x2 = TOps::Mul(x, x);
        static constexpr float Coefficients[] = {1.0f / 362880.0f, -1.0f / 5040.0f, 1.0f / 120.0f,
                                                 -1.0f / 6.0f, 1.0f};
        TVector p = TOps::Splat(-1.0f / 39916800.0f);
        for (const float coefficient : Coefficients)
        {
            p = TOps::Add(TOps::Mul(p, x2), TOps::Splat(coefficient));
        }
        return TOps::Mul(p, x);
    }

    // Rotations at weight t (0 < t < 1) from `a` to `bIn`, along the shorter arc; nearly
    // parallel pairs are blended linearly and normalised.
    static void Slerp(const TVector* a, const TVector* bIn, TVector t, TVector u, TVector* out)
    {
        const TVector zero = TOps::Zero();
        const TVector one = TOps::Splat(1.0f);
        TVector cosine = Dot(a, bIn);
        // Only a negative cosine turns the target over; -0 does not.
        const TVector flip = TOps::And(TOps::Less(cosine, zero), TOps::Splat(-0.0f));
        cosine = TOps::Xor(cosine, flip);
        TVector b[4];
        for (std::size_t i = 0; i < 4; ++i)
        {
            b[i] = TOps::Xor(bIn[i], flip);
        }

        const TVector nearlyParallel = TOps::Less(TOps::Splat(NearlyParallelCosine), cosine);
        const bool anyParallel = TOps::Any(nearlyParallel);
        TVector linear[4] = {zero, zero, zero, zero};
        if (anyParallel)
        {
            for (std::size_t i = 0; i < 4; ++i)
            {
                linear[i] = TOps::Add(TOps::Mul(u, a[i]), TOps::Mul(t, b[i]));
            }
            const TVector lengthSquared = Dot(linear, linear);
            const TVector scale = TOps::Div(one, TOps::Sqrt(lengthSquared));
            // A blend of zero length stands for no rotation: the identity.
            const TVector isZero = TOps::Equal(lengthSquared, zero);
            for (std::size_t i = 0; i < 3; ++i)
            {
                linear[i] = TOps::AndNot(isZero, TOps::Mul(linear[i], scale));
            }
            linear[3] = Select(isZero, one, TOps::Mul(linear[3], scale));
            if (TOps::All(nearlyParallel))
            {
                for (std::size_t i = 0; i < 4; ++i)
                {
                    out[i] = linear[i];
                }
                return;
            }
        }

        const TVector oneMinusCosine = TOps::Sub(one, cosine);
        const TVector theta = ArcCosine(cosine, oneMinusCosine);
        // sin(acos c) = sqrt((1 - c)(1 + c)), without the cancellation of 1 - c * c.
        const TVector inverseSine =
            TOps::Div(one, TOps::Sqrt(TOps::Mul(oneMinusCosine, TOps::Add(one, cosine))));
        const TVector wa = TOps::Mul(Sine(TOps::Mul(u, theta)), inverseSine);
        const TVector wb = TOps::Mul(Sine(TOps::Mul(t, theta)), inverseSine);
        for (std::size_t i = 0; i < 4; ++i)
        {
            const TVector spherical = TOps::Add(TOps::Mul(wa, a[i]), TOps::Mul(wb, b[i]));
            out[i] = anyParallel ? Select(nearlyParallel, linear[i], spherical) : spherical;
        }
    }
};

/// Whether the processor runs BlendBlocksAvx.
bool HasAvx();

/// TPoseBlend over eight lanes: `blocks` (an even number of) consecutive blocks from `a` and
/// `b` into the keys of `bones`. Its unit is compiled for AVX; call it only when HasAvx().
void BlendBlocksAvx(const float* a, const float* b, float weight, std::size_t blocks,
                    const int* bones, TAnimationKey* pose);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
