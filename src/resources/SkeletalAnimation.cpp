#include <Quarvo/Resource/resources/SkeletalAnimation.h>

#include "resources/AnimationResource.h"
#include "resources/AnimationSampling.h"

#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{

using SkeletalAnimationLoader::TSkeletalAnimationLoader;
using SkeletalAnimationLoader::TSkeletalAnimationLoaderManager;

namespace
{

const std::vector<TAnimationKey> NoKeys;

// The key list of `bone`; an empty one for a bone out of range.
const std::vector<TAnimationKey>& Track(const std::vector<std::vector<TAnimationKey>>& lists,
                                        int bone)
{
    if (bone < 0 || static_cast<std::size_t>(bone) >= lists.size())
    {
        return NoKeys;
    }
    return lists[static_cast<std::size_t>(bone)];
}

} // namespace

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

Math::Vec3 TSkeletalAnimation::GetBoneTranslation(int bone, float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    return Detail::SampleTranslation(Detail::LocateKeys(Track(m_KeyLists, bone), frame));
}

Math::Quaternion TSkeletalAnimation::GetBoneRotation(int bone, float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    return Detail::SampleRotation(Detail::LocateKeys(Track(m_KeyLists, bone), frame));
}

float TSkeletalAnimation::GetBoneScale(int bone, float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    return Detail::SampleScale(Detail::LocateKeys(Track(m_KeyLists, bone), frame));
}

void TSkeletalAnimation::LoadResource()
{
    const std::unique_ptr<std::istream> stream = OpenFile(true);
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
