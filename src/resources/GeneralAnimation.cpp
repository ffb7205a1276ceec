#include <Quarvo/Resource/resources/GeneralAnimation.h>

#include "core/RethrowLog.h"
#include "resources/AnimationSampling.h"

#include <Quarvo/Resource/resources/GeneralAnimationLoaderManager.h>

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{

using GeneralAnimationLoader::TGeneralAnimationLoader;
using GeneralAnimationLoader::TGeneralAnimationLoaderManager;

TGeneralAnimation::TGeneralAnimation() = default;

TGeneralAnimation::TGeneralAnimation(TResourceManager* manager, const TFileID& id)
    : TAnimation(manager, id)
{
}

// A copy starts blank: the data stays with the resource that was loaded from the file, so the
// base is default-constructed on purpose.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
TGeneralAnimation::TGeneralAnimation(const TGeneralAnimation&) : TAnimation() {}

TGeneralAnimation::~TGeneralAnimation() = default;

bool TGeneralAnimation::IsSavable() const
{
    return true;
}

TSharedPtr<TResource> TGeneralAnimation::Clone() const
{
    return TSharedPtr<TResource>(new TGeneralAnimation(*this));
}

Math::Vec3 TGeneralAnimation::GetTranslation(float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    return Detail::SampleTranslation(Detail::LocateKeys(m_Keys, frame));
}

Math::Quaternion TGeneralAnimation::GetRotation(float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    return Detail::SampleRotation(Detail::LocateKeys(m_Keys, frame));
}

float TGeneralAnimation::GetScale(float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    return Detail::SampleScale(Detail::LocateKeys(m_Keys, frame));
}

void TGeneralAnimation::LoadResource()
{
    const std::unique_ptr<std::istream> stream = OpenFile(true);
    m_Keys.clear();
    m_Tags.clear();

    const std::string id = GetFileID().str();
    TSharedPtr<TGeneralAnimationLoader> loader =
        TGeneralAnimationLoaderManager::GetSingleton().FindLoader(id);
    if (!loader)
    {
        throw std::runtime_error("Unsupported extension of file " + id);
    }
    try
    {
        loader->LoadStream(*stream, m_Keys, m_Tags);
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
    m_Duration = ComputeDuration(m_Keys.size(), m_FrameRate);
}

void TGeneralAnimation::UnloadResource()
{
    std::vector<TKey>().swap(m_Keys);
    m_Tags.clear();
}

void TGeneralAnimation::SaveResource()
{
    const std::string id = GetFileID().str();
    TSharedPtr<TGeneralAnimationLoader> loader =
        TGeneralAnimationLoaderManager::GetSingleton().FindLoader(id);
    if (!loader || !loader->CanSave())
    {
        throw std::runtime_error(
            "Incorrect file extension. General animation must be saved as binary format. "
            "Filename must be in correct extension. Please use TResource::Save(const TFileID &) "
            "to change file ID and save as binary format");
    }
    const std::unique_ptr<std::ostream> stream = SaveFile(true);
    // The frame rate reaches the writer through the shared loader; it is put back afterwards, so
    // that the save leaves the loader as it found it.
    const int loaderFrameRate = loader->GetFrameRate();
    loader->SetFrameRate(m_FrameRate);
    try
    {
        loader->SaveStream(*stream, m_Keys, m_Tags);
        loader->SetFrameRate(loaderFrameRate);
    }
    catch (const std::exception& e)
    {
        loader->SetFrameRate(loaderFrameRate);
        Detail::LogRethrow(QUARVO_CATCH_SITE, e);
        throw std::runtime_error("Error in saving file " + id + " (" + e.what() + ")");
    }
    catch (...)
    {
        loader->SetFrameRate(loaderFrameRate);
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        throw std::runtime_error("Error in saving file " + id);
    }
    m_Duration = ComputeDuration(m_Keys.size(), m_FrameRate);
}

template class TTypedResourceManager<TGeneralAnimation, TGeneralAnimationLoaderManager>;

TSharedPtr<TGeneralAnimation> TGeneralAnimationManager::GetGeneralAnimation(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
