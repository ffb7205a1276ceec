#ifndef QUARVO_INTERCHANGE_ANIMATIONSAMPLER_H
#define QUARVO_INTERCHANGE_ANIMATIONSAMPLER_H

#include <tiny_gltf.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Interchange
{

class TGltfDocument;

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

    /// Reads `sampler` with outputs of `components` floats (4: a rotation); throws
    /// TInterchangeError naming `pointer`'s input or output.
    static TAnimationSampler Read(const TGltfDocument& document,
                                  const tinygltf::AnimationSampler& sampler, int components,
                                  const std::string& pointer);

    /// The value at `time` seconds into `out` (`components` doubles); before the first key
    /// and after the last the nearest key holds. Rotations are slerped on the shorter arc
    /// (LINEAR) and normalised by the caller.
    /// `cursor` (start at 0) remembers the key reached, so that increasing times cost no
    /// search.
    void Evaluate(double time, double* out, std::size_t& cursor) const;

    double EndTime() const { return m_Times.empty() ? 0.0 : m_Times.back(); }

private:
    const float* Value(std::size_t key, int part) const;

    std::vector<float> m_Times;
    std::vector<float> m_Values;
    int m_Components = 3;
    EInterpolation m_Interpolation = EInterpolation::Linear;
};

} // namespace Interchange
} // namespace Quarvo

#endif
