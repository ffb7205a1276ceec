#include <Quarvo/Resource/resources/Skeleton.h>

#include "core/RethrowLog.h"
#include "resources/BoneNames.h"

#include <Quarvo/Resource/resources/SkeletonLoaderManager.h>
#include <Quarvo/System/StringConversion.h>

#include <algorithm>
#include <stdexcept>

namespace Quarvo
{
namespace Resource
{

TSkeleton::TSkeleton() = default;

TSkeleton::TSkeleton(TResourceManager* manager, const TFileID& id) : TResource(manager, id) {}

// A clone starts in the default resource state, so the base is default-built on purpose.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
TSkeleton::TSkeleton(const TSkeleton&) : TResource() {}

TSkeleton::~TSkeleton() = default;

int TSkeleton::FindBone(const std::u16string& name) const
{
    return Detail::FindBoneByName(m_Bones.size(), name,
                                  [this](std::size_t i) -> const std::u16string&
                                  { return m_Bones[i].name; });
}

std::string TSkeleton::GetBoneNameUtf8(int index) const
{
    return Detail::BoneNameUtf8(m_Bones.size(), index, GetFileID().str(),
                                [this](std::size_t i) -> const std::u16string&
                                { return m_Bones[i].name; });
}

TSharedPtr<TResource> TSkeleton::Clone() const
{
    return TSharedPtr<TResource>(new TSkeleton(*this));
}

void TSkeleton::LoadResource()
{
    std::unique_ptr<std::istream> stream = OpenFile(true);
    const TFileID& id = GetFileID();
    TSharedPtr<SkeletonLoader::TSkeletonLoader> loader =
        SkeletonLoader::TSkeletonLoaderManager::GetSingleton().FindLoader(id.str());
    if (!loader)
    {
        throw std::runtime_error("Unsupported extension of file " + id.str());
    }
    // A load shows the file as it is now: nothing of an earlier load may remain where the file
    // leaves something out.
    m_Bones.clear();
    m_Posture.clear();
    Detail::RunTranslating(QUARVO_CATCH_SITE, "Error in loading file " + id.str(),
                           Detail::ECaughtText::InParentheses,
                           [&] { loader->LoadStream(*stream, m_Bones, m_Posture); });
}

void TSkeleton::UnloadResource()
{
    // Give the memory back, which is what an unload is for; the posture stays on purpose.
    std::vector<TBone>().swap(m_Bones);
}

template class TTypedResourceManager<TSkeleton, SkeletonLoader::TSkeletonLoaderManager>;

TSharedPtr<TSkeleton> TSkeletonManager::GetSkeleton(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
