#ifndef QUARVO_TOOLS_QRES_SAMPLECOMMAND_H
#define QUARVO_TOOLS_QRES_SAMPLECOMMAND_H

#include <Quarvo/Resource.h>

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

/// The pose of one track at one time, as the animation samples it.
struct TPoseSample
{
    Math::Vec3 translation;
    Math::Quaternion rotation;
    float scale = 1.0f;
};

/// One sampled track of a loaded animation: the general animation's only track (no name, index
/// -1) or one bone of a skeletal animation.
struct TTrack
{
    std::string name;
    int bone = -1;
};

/// A loaded animation of either kind behind one sampling interface.
class TSampledAnimation
{
public:
    /// Samples `animation`, which must be loaded while this object is used.
    explicit TSampledAnimation(const Resource::TGeneralAnimation& animation);
    /// Samples `animation`, which must be loaded while this object is used.
    explicit TSampledAnimation(const Resource::TSkeletalAnimation& animation);

    /// Seconds of one loop.
    float GetDuration() const;
    /// Frames per second of the keys.
    int GetFrameRate() const { return m_Animation->GetFrameRate(); }
    /// The animation's tags with their times.
    const Resource::TAnimation::TTagTable& GetTags() const { return m_Animation->GetTags(); }
    /// The tracks: one for a general animation, one per bone name for a skeletal one.
    const std::vector<TTrack>& GetTracks() const { return m_Tracks; }
    /// The pose of `track` at `time` seconds.
    TPoseSample Sample(const TTrack& track, float time) const;

private:
    const Resource::TAnimation* m_Animation = nullptr;
    const Resource::TGeneralAnimation* m_General = nullptr;
    const Resource::TSkeletalAnimation* m_Skeletal = nullptr;
    std::vector<TTrack> m_Tracks;
};

/// `qres sample ANIM [--time T] [--bone NAME] [--json] [--plot OUT.svg [--euler]]`.
void RegisterSampleCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
