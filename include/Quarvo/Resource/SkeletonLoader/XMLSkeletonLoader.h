#ifndef QUARVO_RESOURCE_SKELETONLOADER_XMLSKELETONLOADER_H
#define QUARVO_RESOURCE_SKELETONLOADER_XMLSKELETONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SkeletonLoader/SkeletonLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

/// Reads the skeleton XML files of the exporter (extension "skl.xml"): the document element
/// VerUzurovud (Version 6) holds an Animations element with the bone list (Bones, Count, and one
/// Bone with Name and ParentIndex per bone), the object transform (Transform with Translation
/// and Rotation texts of three numbers, the angles in radians about x, y and z) and the posture
/// (Posture, BoneCount, and one Bone with Translation and Rotation per entry). Posture entry 0
/// becomes the object transform.
///
/// Bone lists and postures above 65536 entries are refused, as is any document that would make
/// the reader write outside the lists. Every failure leaves as std::runtime_error
/// "Error in loading skeleton : " followed by the cause (with its line and column).
class QUARVO_API TXMLSkeletonLoader : public TSkeletonLoader
{
public:
    TXMLSkeletonLoader();
    ~TXMLSkeletonLoader() override;

    /// Opens `fileName` and reads it as LoadStream does. Throws std::runtime_error
    /// "Cannot open file " + `fileName` when it cannot be opened.
    void LoadFile(const char* fileName, std::vector<TSkeleton::TBone>& bones,
                  std::vector<Math::TSrtTransform>& posture) override;

    /// Reads the document in `stream`; `bones` and `posture` are replaced by the document's
    /// lists as their elements are read. After a failure they hold what was read so far.
    void LoadStream(std::istream& stream, std::vector<TSkeleton::TBone>& bones,
                    std::vector<Math::TSrtTransform>& posture) override;
};

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo

#endif
