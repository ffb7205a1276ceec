#ifndef QUARVO_INTERCHANGE_ANIMATIONSAMPLER_H
#define QUARVO_INTERCHANGE_ANIMATIONSAMPLER_H

#include "GltfDocument.h"

#include <tiny_gltf.h>

#include <map>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Interchange
{

/// One glTF animation sampler, read and checked, evaluated exactly as glTF defines it.
class TAnimationSampler
{
public:
    enum class EInterpolation
    {
        Step,
        Linear,
        CubicSpline
    };

    /// Key times by accessor, read and checked once for all the samplers that share them.
    using TTimes = std::map<int, TFloats>;

    /// Reads `sampler` with outputs of `components` floats (4: a rotation); throws
    /// TInterchangeError naming `pointer`'s input or output. The key times come from `times`,
    /// where they are added on first use.
    static TAnimationSampler Read(const TGltfDocument& document,
                                  const tinygltf::AnimationSampler& sampler, int components,
                                  const std::string& pointer, TTimes& times);

    /// The value at `time` seconds into `out` (`components` doubles); before the first key
    /// and after the last the nearest key holds. A time that rounds to a key's time (a float)
    /// takes that key's value. Rotations are slerped on the shorter arc
    /// (LINEAR) and normalised by the caller.
    /// `cursor` (start at 0) remembers the key reached, so that increasing times cost no
    /// search.
    void Evaluate(double time, double* out, std::size_t& cursor) const;

    /// The values at `times`, which increase, `components` doubles each, into `out` (resized).
    void Sample(const std::vector<double>& times, std::vector<double>& out) const;

    double EndTime() const { return m_Times.empty() ? 0.0 : m_Times[m_Times.size - 1]; }

private:
    const float* Value(std::size_t key, int part) const;

    TFloats m_Times;
    TFloats m_Values;
    int m_Components = 3;
    EInterpolation m_Interpolation = EInterpolation::Linear;
};

} // namespace Interchange
} // namespace Quarvo

#endif
