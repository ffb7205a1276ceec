/*
 * Holds one looping track of keys read from a file and samples it at any time. Each sampling
 * method wraps the time into one loop as a frame position, finds the two keys around it and blends
 * them; without keys it returns default-constructed translation and rotation and a scale of 1.
 * Loading and saving go through the loader the general registry picks for the file ID, and both
 * set the duration from the key count and frame rate.
 */
#include <Quarvo/Resource/resources/GeneralAnimation.h>

#include "resources/AnimationResource.h"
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
    // At 30 frames per second and a 2 s duration, time 5 wraps to 1 s, frame position 30, so keys
    // 30 and 31 blend at weight 0.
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

// One key search serves all three parts, instead of one search per getter.
TAnimationKey TGeneralAnimation::Sample(float time) const
{
    const float frame = Detail::FramePosition(time, m_Duration, m_FrameRate);
    return Detail::SampleKey(Detail::LocateKeys(m_Keys, frame));
}

void TGeneralAnimation::LoadResource()
{
    // The stream is opened before anything is cleared; from then on, a failed lookup or load
    // leaves keys and tags empty and the format reset.
    const std::unique_ptr<std::istream> stream = OpenFile(true);
    m_Keys.clear();
    m_Tags.clear();
    m_FileFormat = TAnimationFileFormat();

    const std::string id = GetFileID().str();
    const auto loader = Detail::FindAnimationLoader<TGeneralAnimationLoaderManager>(id);
    TGeneralAnimationLoader::TLoadResult result;
    // Loader errors are rethrown with the file ID in the message; frame rate and duration change
    // only after the load returns.
    Detail::RunTranslating(QUARVO_CATCH_SITE, "Error in loading file " + id,
                           Detail::ECaughtText::InParentheses,
                           [&] { result = loader->LoadStream(*stream, m_Keys, m_Tags); });
    m_FrameRate = result.frameRate;
    m_FileFormat = result.format;
    m_Duration = ComputeDuration(m_Keys.size(), m_FrameRate);
}

void TGeneralAnimation::UnloadResource()
{
    // Swapping with an empty vector releases the capacity, which clear alone keeps.
    std::vector<TKey>().swap(m_Keys);
    m_Tags.clear();
}

void TGeneralAnimation::SaveResource()
{
    const std::string id = GetFileID().str();
    // The lookup comes before SaveFile, so an ID without a saving loader throws before the output
    // is opened.
    const auto loader =
        Detail::FindSavingAnimationLoader<TGeneralAnimationLoaderManager>(id, "General");
    const std::unique_ptr<std::ostream> stream = SaveFile(true);
    // The frame rate reaches the writer through the shared loader; it is put back afterwards, so
    // that the save leaves the loader as it found it.
    const int loaderFrameRate = loader->GetFrameRate();
    // The guard also runs when SaveStream throws, so the shared loader never keeps this
    // animation's rate.
    const Detail::TOnExit restore([&] { loader->SetFrameRate(loaderFrameRate); });
    loader->SetFrameRate(m_FrameRate);
    Detail::RunTranslating(QUARVO_CATCH_SITE, "Error in saving file " + id,
                           Detail::ECaughtText::InParentheses,
                           [&] { m_FileFormat = loader->SaveStream(*stream, m_Keys, m_Tags); });
    m_Duration = ComputeDuration(m_Keys.size(), m_FrameRate);
}

template class TTypedResourceManager<TGeneralAnimation, TGeneralAnimationLoaderManager>;

TSharedPtr<TGeneralAnimation> TGeneralAnimationManager::GetGeneralAnimation(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
