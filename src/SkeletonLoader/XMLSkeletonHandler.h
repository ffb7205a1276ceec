#ifndef QUARVO_SRC_SKELETONLOADER_XMLSKELETONHANDLER_H
#define QUARVO_SRC_SKELETONLOADER_XMLSKELETONHANDLER_H

#include <Quarvo/Math/SrtTransform.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/System/Xml/DefaultHandler.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

/// The SAX handler behind TXMLSkeletonLoader, alive for one parse. It reacts to element names
/// rather than checking the document's nesting: everything outside the first Animations element
/// is ignored (except the version check of VerUzurovud before it), and so is everything after.
class TXMLSkeletonHandler : public System::Xml::TDefaultHandler
{
public:
    /// The largest Count of Bones and BoneCount of Posture accepted: far above any real skeleton,
    /// and it keeps what a hostile count can make the reader allocate to a few megabytes.
    static constexpr int MaxBoneCount = 65536;

    /// A handler that writes the object transform to `localTransform` and the lists to `bones`
    /// and `posture`.
    TXMLSkeletonHandler(Math::TSrtTransform& localTransform, std::vector<TSkeleton::TBone>& bones,
                        std::vector<Math::TSrtTransform>& posture);
    ~TXMLSkeletonHandler() override;

    TXMLSkeletonHandler(const TXMLSkeletonHandler&) = delete;
    TXMLSkeletonHandler& operator=(const TXMLSkeletonHandler&) = delete;

    /// Acts on VerUzurovud, Animations, Bones, Bone, Translation, Rotation and Posture.
    void startElement(const XMLCh* const uri, const XMLCh* const localname,
                      const XMLCh* const qname, const xercesc::Attributes& attributes) override;

    /// Acts on Translation, Rotation (their text is read here), Bone, Transform and Animations.
    void endElement(const XMLCh* const uri, const XMLCh* const localname,
                    const XMLCh* const qname) override;

    /// Gathers the text of the Translation or Rotation element being read.
    void characters(const XMLCh* const chars, const XMLSize_t length) override;

private:
    enum class ETextTarget
    {
        None,
        Translation,
        Rotation
    };

    int ReadCount(const xercesc::Attributes& attributes, const char16_t* name,
                  const char* element) const;
    void ReadBone(const xercesc::Attributes& attributes);
    void ReadTransformText();
    Math::TSrtTransform& TransformTextDestination() const;

    Math::TSrtTransform& m_LocalTransform;
    std::vector<TSkeleton::TBone>& m_Bones;
    std::vector<Math::TSrtTransform>& m_Posture;

    bool m_InSection = false;
    bool m_Closed = false;
    bool m_TransformSeen = false;
    bool m_BonesSeen = false;
    bool m_PostureSeen = false;
    ETextTarget m_TextTarget = ETextTarget::None;
    std::u16string m_Text;
    std::size_t m_BoneCursor = 0;
    std::size_t m_PostureCursor = 0;
};

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo

#endif
