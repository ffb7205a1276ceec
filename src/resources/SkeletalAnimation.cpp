#include <Quarvo/Resource/resources/SkeletalAnimation.h>

#include "core/RethrowLog.h"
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

// Puts the local transform and frame rate of a shared loader back as they were when it goes out
// of scope: a save hands its values to the writer through the loader, and they must not reach
// the next load through the same loader (the binary format carries no scale, so a load takes the
// loader's).
class TLoaderStateRestorer
{
public:
    explicit TLoaderStateRestorer(TSkeletalAnimationLoader& loader)
        : m_Loader(loader), m_Translation(loader.GetLocalTranslation()),
          m_Rotation(loader.GetLocalRotation()), m_Scale(loader.GetLocalScale()),
          m_FrameRate(loader.GetFrameRate())
    {
    }
    ~TLoaderStateRestorer()
    {
        m_Loader.SetLocalTranslation(m_Translation);
        m_Loader.SetLocalRotation(m_Rotation);
        m_Loader.SetLocalScale(m_Scale);
        m_Loader.SetFrameRate(m_FrameRate);
    }
    TLoaderStateRestorer(const TLoaderStateRestorer&) = delete;
    TLoaderStateRestorer& operator=(const TLoaderStateRestorer&) = delete;

private:
    TSkeletalAnimationLoader& m_Loader;
    const Math::Vec3 m_Translation;
    const Math::Quaternion m_Rotation;
    const float m_Scale;
    const int m_FrameRate;
};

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

    const std::string id = GetFileID().str();
    TSharedPtr<TSkeletalAnimationLoader> loader =
        TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(id);
    if (!loader)
    {
        throw std::runtime_error("Unsupported extension of file " + id);
    }
    try
    {
        loader->LoadStream(*stream, m_BoneNames, m_KeyLists, m_Tags);
    }
    catch (const std::exception& e)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE, e);
        throw std::runtime_error("Error in loading file " + id + " (" + e.what() + ")");
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        throw std::runtime_error("Error in loading file " + id);
    }
    m_FrameRate = loader->GetFrameRate();
    m_OffsetTranslation = loader->GetLocalTranslation();
    m_OffsetRotation = loader->GetLocalRotation();
    m_OffsetScale = loader->GetLocalScale();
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
    TSharedPtr<TSkeletalAnimationLoader> loader =
        TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(id);
    if (!loader || !loader->CanSave())
    {
        throw std::runtime_error(
            "Incorrect file extension. Skeletal animation must be saved as binary format. "
            "Filename must be in correct extension. Please use TResource::Save(const TFileID &) "
            "to change file ID and save as binary format");
    }
    const std::unique_ptr<std::ostream> stream = SaveFile(true);
    const TLoaderStateRestorer restorer(*loader);
    loader->SetFrameRate(m_FrameRate);
    loader->SetLocalTranslation(m_OffsetTranslation);
    loader->SetLocalRotation(m_OffsetRotation);
    loader->SetLocalScale(m_OffsetScale);
    try
    {
        loader->SaveStream(*stream, m_BoneNames, m_KeyLists, m_Tags);
    }
    catch (const std::exception& e)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE, e);
        throw std::runtime_error("Error in saving file " + id + " (" + e.what() + ")");
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        throw std::runtime_error("Error in saving file " + id);
    }
}

template class TTypedResourceManager<TSkeletalAnimation, TSkeletalAnimationLoaderManager>;

TSharedPtr<TSkeletalAnimation> TSkeletalAnimationManager::GetSkeletalAnimation(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
