#ifndef QUARVO_TOOLS_QRES_ANIMATIONPLOT_H
#define QUARVO_TOOLS_QRES_ANIMATIONPLOT_H

#include "SampleCommand.h"

#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Math/Vec3.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

/// What a plot shows besides the channels.
struct TPlotOptions
{
    /// A marker at this time (wrapped into the loop, as sampling wraps it).
    std::optional<float> time;
    /// Rotations as Euler angles in degrees (see EulerDegrees) instead of quaternions.
    bool euler = false;
    /// Samples per loop between the keys, for the curves' shape.
    int steps = 240;
};

/// Writes an SVG picture of `tracks` of `animation` over one loop. Per track a panel for the
/// translation (x, y, z), one for the rotation (quaternion x, y, z, w, or Euler angles) and one
/// for the scale. Each panel has round ticks with light gridlines on both axes, a line at zero,
/// each channel as a polyline (class "channel", data-channel "translation.x" and so on) in its
/// own colour and dash pattern, a dot on the curve at every key (class "key"), the animation's
/// tags as dashed vertical lines (class "tag") named above the track, and the time marker
/// (class "time-marker"). Quaternions are taken on the side of their predecessor, and of the
/// equivalent Euler triples the one nearest the previous sample is drawn, so that curves do not
/// jump where the rotation does not. The picture is
/// sized so that every label lies inside it.
void WritePlotSvg(std::ostream& out, const TSampledAnimation& animation,
                  const std::vector<TTrack>& tracks, const std::string& title,
                  const TPlotOptions& options = {});

/// The angles (a, b, c) in degrees of `rotation` = Rz(c) Ry(b) Rx(a), the order in which the
/// XML animation formats give their rotations as x, y and z angles; b lies in [-90, 90].
Math::Vec3 EulerDegrees(const Math::Quaternion& rotation);

} // namespace Qres
} // namespace Quarvo

#endif
