#include <Quarvo/Resource/resources/SkeletalAnimation.h>

#include "resources/AnimationResource.h"
#include "resources/AnimationSampling.h"
#include "resources/BoneNames.h"
#include "resources/PoseKeys.h"

#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Quarvo
{
namespace Resource
{

using SkeletalAnimationLoader::TSkeletalAnimationLoader;
using SkeletalAnimationLoader::TSkeletalAnimationLoaderManager;

TSkeletalAnimation::TSkeletalAnimation() = default;

TSkeletalAnimation::TSkeletalAnimation(TResourceManager* manager, const TFileID& id)
    : TAnimation(manager, id)
{
}

// A copy starts blank: the data stays with the resource that was loaded from the file, so the
// base is default-constructed on purpose.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
TSkeletalAnimation::TSkeletalAnimation(const TSkeletalAnimation&) : TAnimation() {}

TSkeletalAnimation::~TSkeletalAnimation() = default;

bool TSkeletalAnimation::IsSavable() const
{
    return true;
}

TSharedPtr<TResource> TSkeletalAnimation::Clone() const
{
    return TSharedPtr<TResource>(new TSkeletalAnimation(*this));
}

int TSkeletalAnimation::FindBone(const std::u16string& name) const
{
    return Detail::FindBoneByName(m_BoneNames.size(), name,
                                  [this](std::size_t i) -> const std::u16string&
                                  { return m_BoneNames[i]; });
}

std::string TSkeletalAnimation::GetBoneNameUtf8(int index) const
{
    return Detail::BoneNameUtf8(m_BoneNames.size(), index, GetFileID().str(),
                                [this](std::size_t i) -> const std::u16string&
                                { return m_BoneNames[i]; });
}

// `TSampler` applied to the keys of `bone` around `time`: from the frame-major copy once a pose
// has built it (one time's keys of every bone lie together there), else from the bone's list.
// Nothing is kept from call to call: the key index follows from the time alone.
template <class TSampler>
QUARVO_ALWAYS_INLINE auto TSkeletalAnimation::SampleKeys(int bone, float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    if (m_PoseKeysBuilt.load(std::memory_order_acquire))
    {
        Detail::TStridedSpan span;
        const Detail::TPoseKeys* copy = m_PoseKeys.get();
        if (copy != nullptr && copy->Locate(bone, frame, span))
        {
            // Every block but a last, partial one has the full stride.
            if (span.stride == Detail::PoseLayout::Lanes)
            {
                using TLanes = std::integral_constant<std::size_t, Detail::PoseLayout::Lanes>;
                return TSampler::Blend(
                    Detail::TStridedKeyReader<TLanes>{span.from, TLanes()},
                    Detail::TStridedKeyReader<TLanes>{span.from + span.distance, TLanes()},
                    span.weight);
            }
            return TSampler::Blend(
                Detail::TStridedKeyReader<>{span.from, span.stride},
                Detail::TStridedKeyReader<>{span.from + span.distance, span.stride}, span.weight);
        }
    }
    const auto lists = m_KeyLists.size();
    if (static_cast<std::size_t>(static_cast<unsigned int>(bone)) >= lists)
    {
        return TSampler::None();
    }
    const std::vector<TBoneKey>& keys = m_KeyLists[static_cast<std::size_t>(bone)];
    if (keys.empty())
    {
        return TSampler::None();
    }
    const std::size_t last = keys.size() - 1;
    const std::size_t index = Detail::KeyIndex(frame, last);
    if (index >= last)
    {
        const Detail::TKeyReader key{&keys[last]};
        return TSampler::Blend(key, key, 0.0f);
    }
    // A caller going through the bones in order finds the same keys of the bones ahead on the
    // way: at a random time each track's keys are a cache miss, and asking for those of the bone
    // after next now (the next one's were asked for by the call before) overlaps its wait with
    // two blends rather than none. Only keys inside that track are asked for.
    const std::size_t ahead = static_cast<std::size_t>(bone) + 2;
    if (ahead < lists && index + 1 < m_KeyLists[ahead].size())
    {
        const TBoneKey* pair = &m_KeyLists[ahead][index];
        __builtin_prefetch(pair);
        __builtin_prefetch(reinterpret_cast<const char*>(pair + 2) - 1);
    }
    return TSampler::Blend(Detail::TKeyReader{&keys[index]}, Detail::TKeyReader{&keys[index + 1]},
                           frame - Detail::CountAsFloat(index));
}

Math::Vec3 TSkeletalAnimation::GetBoneTranslation(int bone, float time) const
{
    return SampleKeys<Detail::TTranslationSampler>(bone, time);
}

Math::Quaternion TSkeletalAnimation::GetBoneRotation(int bone, float time) const
{
    return SampleKeys<Detail::TRotationSampler>(bone, time);
}

float TSkeletalAnimation::GetBoneScale(int bone, float time) const
{
    return SampleKeys<Detail::TScaleSampler>(bone, time);
}

TAnimationKey TSkeletalAnimation::SampleBone(int bone, float time) const
{
    return SampleKeys<Detail::TKeySampler>(bone, time);
}

void TSkeletalAnimation::SamplePose(float time, std::vector<TAnimationKey>& pose) const
{
    pose.resize(m_KeyLists.size());
    if (m_KeyLists.empty())
    {
        return;
    }
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    std::size_t built = 0;
    if (const Detail::TPoseKeys* keys = PoseKeys(built))
    {
        keys->Sample(frame, m_KeyLists, pose.data());
    }
    else
    {
        for (std::size_t bone = 0; bone < m_KeyLists.size(); ++bone)
        {
            pose[bone] = Detail::SampleKey(Detail::LocateKeys(m_KeyLists[bone], frame));
        }
    }
    if (built != 0)
    {
        // Reported once the pose is taken: the cache strategy may unload resources that are not
        // locked, and this one may be among them.
        auto* self = const_cast<TSkeletalAnimation*>(this);
        const unsigned int size = GetSize();
        self->m_PoseKeysAccounted = static_cast<unsigned int>(
            std::min<std::size_t>(built, std::numeric_limits<unsigned int>::max() - size));
        self->SetSize(size + self->m_PoseKeysAccounted);
    }
}

const Detail::TPoseKeys* TSkeletalAnimation::PoseKeys(std::size_t& built) const
{
    if (m_PoseKeysBuilt.load(std::memory_order_acquire))
    {
        return m_PoseKeys.get();
    }
    const std::lock_guard<std::mutex> lock(m_PoseKeysMutex);
    if (!m_PoseKeysBuilt.load(std::memory_order_relaxed))
    {
        m_PoseKeys = Detail::TPoseKeys::Build(m_KeyLists);
        built = m_PoseKeys ? m_PoseKeys->GetByteSize() : 0;
        m_PoseKeysBuilt.store(true, std::memory_order_release);
    }
    return m_PoseKeys.get();
}

void TSkeletalAnimation::DropPoseKeys()
{
    {
        const std::lock_guard<std::mutex> lock(m_PoseKeysMutex);
        m_PoseKeys.reset();
        m_PoseKeysBuilt.store(false, std::memory_order_release);
    }
    if (m_PoseKeysAccounted != 0)
    {
        const unsigned int size = GetSize();
        SetSize(size - std::min(size, m_PoseKeysAccounted));
        m_PoseKeysAccounted = 0;
    }
}

void TSkeletalAnimation::LoadResource()
{
    const std::unique_ptr<std::istream> stream = OpenFile(true);
    DropPoseKeys();
    m_BoneNames.clear();
    m_KeyLists.clear();
    m_Tags.clear();
    m_FileFormat = TAnimationFileFormat();

    const std::string id = GetFileID().str();
    const auto loader = Detail::FindAnimationLoader<TSkeletalAnimationLoaderManager>(id);
    TSkeletalAnimationLoader::TLoadResult result;
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in loading file " + id, Detail::ECaughtText::InParentheses,
        [&] { result = loader->LoadStream(*stream, m_BoneNames, m_KeyLists, m_Tags); });
    m_FrameRate = result.frameRate;
    m_OffsetTranslation = result.localTranslation;
    m_OffsetRotation = result.localRotation;
    m_OffsetScale = result.localScale;
    m_FileFormat = result.format;
    m_Duration = ComputeDuration(m_KeyLists.empty() ? 0 : m_KeyLists.front().size(), m_FrameRate);
}

void TSkeletalAnimation::UnloadResource()
{
    DropPoseKeys();
    std::vector<std::u16string>().swap(m_BoneNames);
    std::vector<std::vector<TBoneKey>>().swap(m_KeyLists);
    m_Tags.clear();
}

void TSkeletalAnimation::SaveResource()
{
    const std::string id = GetFileID().str();
    const auto loader =
        Detail::FindSavingAnimationLoader<TSkeletalAnimationLoaderManager>(id, "Skeletal");
    const std::unique_ptr<std::ostream> stream = SaveFile(true);
    // The local transform and frame rate reach the writer through the shared loader; they are
    // put back afterwards, so that nothing of this save reaches the next load through it (the
    // binary format carries no scale, so a load takes the loader's).
    const TSkeletalAnimationLoader::TLoadResult lent{
        loader->GetFrameRate(), loader->GetLocalTranslation(), loader->GetLocalRotation(),
        loader->GetLocalScale(), TAnimationFileFormat()};
    const Detail::TOnExit restore(
        [&]
        {
            loader->SetFrameRate(lent.frameRate);
            loader->SetLocalTranslation(lent.localTranslation);
            loader->SetLocalRotation(lent.localRotation);
            loader->SetLocalScale(lent.localScale);
        });
    loader->SetFrameRate(m_FrameRate);
    loader->SetLocalTranslation(m_OffsetTranslation);
    loader->SetLocalRotation(m_OffsetRotation);
    loader->SetLocalScale(m_OffsetScale);
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in saving file " + id, Detail::ECaughtText::InParentheses,
        [&] { m_FileFormat = loader->SaveStream(*stream, m_BoneNames, m_KeyLists, m_Tags); });
}

template class TTypedResourceManager<TSkeletalAnimation, TSkeletalAnimationLoaderManager>;

TSharedPtr<TSkeletalAnimation> TSkeletalAnimationManager::GetSkeletalAnimation(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
