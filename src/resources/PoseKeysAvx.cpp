// Compiled with AVX enabled (see src/CMakeLists.txt) and without contracting products and sums,
// so that the blends round as the per-bone samplers' do. Nothing here runs unless the processor
// has AVX: the one function it exports is called only after HasAvx.
#include "resources/PoseBlend.h"

#include <immintrin.h>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

namespace
{

// Vector operations over two blocks of four bones at once.
struct TAvxOps
{
    using TVector = __m256;
    static constexpr std::size_t Blocks = 2;

    // Component runs of two consecutive blocks, one block apart in memory.
    static TVector Load(const float* p)
    {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)),
                                    _mm_loadu_ps(p + PoseLayout::BlockFloats), 1);
    }
    static __m128 Quarter(TVector v, std::size_t quarter)
    {
        return quarter == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1);
    }
    static TVector Zero() { return _mm256_setzero_ps(); }
    static TVector Splat(float v) { return _mm256_set1_ps(v); }
    static TVector Add(TVector a, TVector b) { return _mm256_add_ps(a, b); }
    static TVector Sub(TVector a, TVector b) { return _mm256_sub_ps(a, b); }
    static TVector Mul(TVector a, TVector b) { return _mm256_mul_ps(a, b); }
    static TVector Div(TVector a, TVector b) { return _mm256_div_ps(a, b); }
    static TVector Sqrt(TVector a) { return _mm256_sqrt_ps(a); }
    static TVector And(TVector a, TVector b) { return _mm256_and_ps(a, b); }
    static TVector AndNot(TVector a, TVector b) { return _mm256_andnot_ps(a, b); }
    static TVector Or(TVector a, TVector b) { return _mm256_or_ps(a, b); }
    static TVector Xor(TVector a, TVector b) { return _mm256_xor_ps(a, b); }
    static TVector Less(TVector a, TVector b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static TVector Equal(TVector a, TVector b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static bool Any(TVector mask) { return _mm256_movemask_ps(mask) != 0; }
    static bool All(TVector mask) { return _mm256_movemask_ps(mask) == 0xFF; }
};

} // namespace

bool HasAvx()
{
    return __builtin_cpu_supports("avx") != 0;
}

void BlendBlocksAvx(const float* a, const float* b, float weight, std::size_t blocks,
                    const int* bones, TAnimationKey* pose)
{
    for (std::size_t k = 0; k + 1 < blocks; k += 2)
    {
        TPoseBlend<TAvxOps>::Blend(a + k * PoseLayout::BlockFloats, b + k * PoseLayout::BlockFloats,
                                   weight, bones + k * PoseLayout::Lanes, pose);
    }
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
