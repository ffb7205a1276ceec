#include <Quarvo/Resource/resources/Skeleton.h>

#include "core/RethrowLog.h"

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
    const auto found = std::find_if(m_Bones.begin(), m_Bones.end(),
                                    [&name](const TBone& bone) { return bone.name == name; });
    return found == m_Bones.end() ? -1 : static_cast<int>(found - m_Bones.begin());
}

std::string TSkeleton::GetBoneNameUtf8(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Bones.size())
    {
        throw std::out_of_range("Bone " + std::to_string(index) + " of " + GetFileID().str() +
                                " does not exist: it has " + std::to_string(m_Bones.size()) +
                                " bones");
    }
    return System::ToNarrow(m_Bones[static_cast<std::size_t>(index)].name);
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
