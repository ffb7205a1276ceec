#ifndef QUARVO_RESOURCE_SKELETALANIMATIONLOADER_XMLSKELETALANIMATIONLOADER_H
#define QUARVO_RESOURCE_SKELETALANIMATIONLOADER_XMLSKELETALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/SkeletalAnimationLoader.h>
#include <Quarvo/System/Xml/DefaultHandler.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

/// Reads the exporter's XML form of a skeletal animation, extension "san.xml". Read only.
class QUARVO_API TXMLSkeletalAnimationLoader : public TSkeletalAnimationLoader
{
public:
    TXMLSkeletalAnimationLoader();
    ~TXMLSkeletalAnimationLoader() override;

    /// Parses the document with a TXMLSkeletalAnimationHandler, starting from the identity local
    /// transform (scale 1) and frame rate 0, which stay where the document gives none. Failures
    /// leave as std::runtime_error "Error in loading skeletal animation : <cause>", where the
    /// cause of a rejected document carries its line and column.
    void LoadStream(std::istream& stream, TBoneNames& names, TKeyLists& keys,
                    TTagTable& tags) override;
};

/// The SAX handler of the skeletal animation XML format. Inside `Animations`, `Translation`
/// (x y z), `Rotation` (three angles in radians) and `Scale` (one number) before
/// `SkeletalAnimations` set the loader's local transform; `SkeletalAnimations` (BoneCount,
/// FrameRate) opens the bone section, in which each `Keys` (BoneName, KeyCount) holds one
/// bone's `Key` elements with the same three values, and `Note` (Frame, Value) elements add
/// tags. A `VerUzurovud` element anywhere must have Version 6.
///
/// The text of a value element is gathered until the element ends; an empty or short value is
/// rejected ("Errors in bone transform : translation", "Errors in local transform : scale", ...).
/// More `Keys` than BoneCount, more `Key` than KeyCount, key content before the first `Keys`, and
/// negative counts or counts larger than the document could hold are rejected.
class QUARVO_API TXMLSkeletalAnimationHandler : public System::Xml::TDefaultHandler
{
public:
    /// A handler that fills the three containers and sets the frame rate and local transform of
    /// `loader`. `elementLimit` bounds BoneCount and the sum of the KeyCounts; the loader
    /// derives it from the document's size.
    TXMLSkeletalAnimationHandler(TSkeletalAnimationLoader& loader,
                                 TSkeletalAnimationLoader::TBoneNames& names,
                                 TSkeletalAnimationLoader::TKeyLists& keys,
                                 TSkeletalAnimationLoader::TTagTable& tags,
                                 std::size_t elementLimit);
    ~TXMLSkeletalAnimationHandler() override;

    /// Reacts to the elements of the format; see the class comment.
    void startElement(const XMLCh* const uri, const XMLCh* const localname,
                      const XMLCh* const qname, const xercesc::Attributes& attributes) override;
    /// Stores a finished value, aligns and advances past a finished key, and stops reading at
    /// the end of `Animations`.
    void endElement(const XMLCh* const uri, const XMLCh* const localname,
                    const XMLCh* const qname) override;
    /// Gathers the text of the value element being read.
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    /// Stops reading and files the notes under their tags.
    void endDocument() override;

private:
    enum class EValue
    {
        None,
        Translation,
        Rotation,
        Scale
    };

    void StartSection(const xercesc::Attributes& attributes);
    void StartBone(const xercesc::Attributes& attributes);
    void StartValue(EValue value);
    void FinishValue();
    bool HasCurrentKey() const
    {
        return m_InBoneSection && m_HasBone && m_Current < m_Keys[m_Bone].size();
    }
    [[noreturn]] void FailNoCurrentKey(const char* element) const;
    void Finish();

    TSkeletalAnimationLoader& m_Loader;
    TSkeletalAnimationLoader::TBoneNames& m_Names;
    TSkeletalAnimationLoader::TKeyLists& m_Keys;
    TSkeletalAnimationLoader::TTagTable& m_Tags;
    std::size_t m_ElementLimit;
    bool m_InAnimations = false;
    bool m_Finished = false;
    bool m_InBoneSection = false;
    // The bone whose Keys element came last (its list takes the key content), and the next one.
    bool m_HasBone = false;
    std::size_t m_Bone = 0;
    std::size_t m_NextBone = 0;
    std::size_t m_KeysDeclared = 0;
    bool m_KeyOpen = false;
    std::size_t m_Current = 0;
    EValue m_Pending = EValue::None;
    std::u16string m_Text;
    std::string m_Scratch;
    // Notes wait for the end of the document, so that their times use the frame rate the
    // document declares wherever it declares it.
    std::vector<std::pair<std::u16string, int>> m_Notes;
};

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
