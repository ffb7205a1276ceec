#ifndef QUARVO_RESOURCE_SKELETONLOADER_SKELETONLOADER_H
#define QUARVO_RESOURCE_SKELETONLOADER_SKELETONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/SrtTransform.h>
#include <Quarvo/Resource/resources/LoaderBase.h>
#include <Quarvo/Resource/resources/Skeleton.h>

#include <istream>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

/// Base of the loaders of skeleton files. A loader object is shared by every skeleton (the
/// registry holds it for the whole process), so loads through one loader must not overlap.
class QUARVO_API TSkeletonLoader : public TLoaderBase
{
public:
    /// Reads the skeleton file `fileName` into `bones` and `posture`.
    virtual void LoadFile(const char* fileName, std::vector<TSkeleton::TBone>& bones,
                          std::vector<Math::TSrtTransform>& posture) = 0;

    /// Reads a skeleton document from `stream` into `bones` and `posture`.
    virtual void LoadStream(std::istream& stream, std::vector<TSkeleton::TBone>& bones,
                            std::vector<Math::TSrtTransform>& posture) = 0;

    /// The object transform of the last file this loader read (the identity before the first).
    const Math::TSrtTransform& GetLocalTransform() const { return m_LocalTransform; }

    /// 0 when the library computes in float, 1 when in double.
    unsigned char GetRealType() const { return m_RealType; }

protected:
    TSkeletonLoader();
    ~TSkeletonLoader() override;

    /// Records which floating-point type the library computes in (see GetRealType).
    void CheckRealType();

    /// Called before each load and after a failed one; does nothing in this base.
    void Cleanup() {}

    /// Filled by the loader while it reads a file's object transform.
    Math::TSrtTransform m_LocalTransform;

private:
    unsigned char m_RealType = 0;
};

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo

#endif
