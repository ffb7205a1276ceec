#ifndef QUARVO_INTERCHANGE_ANIMATIONSAMPLER_H
#define QUARVO_INTERCHANGE_ANIMATIONSAMPLER_H

#include "GltfDocument.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstddef>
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

    /// The values of key `frame` when that key lies on `time` (keys made at the frame rate
    /// lie on the frames), else null: then Evaluate gives the value. `cursor` moves to the key.
    const float* KeyOnFrame(std::size_t frame, double time, std::size_t& cursor) const
    {
        if (frame < m_Times.size && static_cast<float>(time) == m_Times[frame])
        {
            cursor = frame;
            return Value(frame, ValuePart());
        }
        return nullptr;
    }

    /// How many of the first `times`, frame times that increase, lie on keys (KeyOnFrame
    /// gives their keys).
    std::size_t FramesOnKeys(const std::vector<double>& times) const
    {
        const std::size_t count = std::min(times.size(), m_Times.size);
        std::size_t frame = 0;
        while (frame < count && static_cast<float>(times[frame]) == m_Times[frame])
        {
            ++frame;
        }
        return frame;
    }

    /// The value of key `key`.
    const float* KeyValue(std::size_t key) const { return Value(key, ValuePart()); }

    const TFloats& Times() const { return m_Times; }

    double EndTime() const { return m_Times.empty() ? 0.0 : m_Times[m_Times.size - 1]; }

private:
    /// The values of key `key`: part 0 but for cubic splines, which store in-tangent, value
    /// and out-tangent per key (parts 0, 1, 2).
    const float* Value(std::size_t key, int part) const
    {
        const std::size_t slot = m_Interpolation == EInterpolation::CubicSpline
                                     ? key * 3 + static_cast<std::size_t>(part)
                                     : key;
        return m_Values.data + slot * static_cast<std::size_t>(m_Components);
    }
    /// The part of a key that holds its value.
    int ValuePart() const { return m_Interpolation == EInterpolation::CubicSpline ? 1 : 0; }

    TFloats m_Times;
    TFloats m_Values;
    int m_Components = 3;
    EInterpolation m_Interpolation = EInterpolation::Linear;
};

} // namespace Interchange
} // namespace Quarvo

#endif
