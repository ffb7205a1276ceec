#ifndef QUARVO_RESOURCE_GENERALANIMATIONLOADER_XMLGENERALANIMATIONLOADER_H
#define QUARVO_RESOURCE_GENERALANIMATIONLOADER_XMLGENERALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/GeneralAnimationLoader/GeneralAnimationLoader.h>
#include <Quarvo/System/Xml/DefaultHandler.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

/// Reads the exporter's XML form of a general animation, extension "gan.xml". Read only.
class QUARVO_API TXMLGeneralAnimationLoader : public TGeneralAnimationLoader
{
public:
    TXMLGeneralAnimationLoader();
    ~TXMLGeneralAnimationLoader() override;

    /// Parses the document with a TXMLGeneralAnimationHandler, starting from frame rate 0, which
    /// stays when the document has no TransformAnimations. Failures leave as std::runtime_error
    /// "Error in loading general animation : <cause>", where the cause of a rejected document
    /// carries its line and column.
    void LoadStream(std::istream& stream, TKeyList& keys, TTagTable& tags) override;
};

/// The SAX handler of the general animation XML format. Inside `Animations` it reads
/// `TransformAnimations` (FrameCount, FrameRate), one `Key` per frame with `Translation` (x y z),
/// `Rotation` (three angles in radians) and `Scale` (three numbers, the first is the scale), and
/// `Note` (Frame, Value) tags. A `VerUzurovud` element anywhere must have Version 6.
///
/// The text of a value element is gathered until the element ends, since the parser may deliver
/// it in pieces; an empty or short value is rejected ("Errors in general animation key :
/// translation", ...). Key content before `TransformAnimations` or beyond its FrameCount is
/// rejected, as is a FrameCount that is negative or larger than the document could hold.
class QUARVO_API TXMLGeneralAnimationHandler : public System::Xml::TDefaultHandler
{
public:
    /// A handler that fills `keys` and `tags` and sets the frame rate of `loader`. `keyLimit` is
    /// the largest FrameCount accepted; the loader derives it from the document's size.
    TXMLGeneralAnimationHandler(TGeneralAnimationLoader& loader,
                                TGeneralAnimationLoader::TKeyList& keys,
                                TGeneralAnimationLoader::TTagTable& tags, std::size_t keyLimit);
    ~TXMLGeneralAnimationHandler() override;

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
    void StartValue(EValue value);
    void FinishValue();
    bool HasCurrentKey() const { return m_HasSection && m_Current < m_Keys.size(); }
    [[noreturn]] void FailNoCurrentKey(const char* element) const;
    void Finish();

    TGeneralAnimationLoader& m_Loader;
    TGeneralAnimationLoader::TKeyList& m_Keys;
    TGeneralAnimationLoader::TTagTable& m_Tags;
    std::size_t m_KeyLimit;
    bool m_InAnimations = false;
    bool m_Finished = false;
    bool m_HasSection = false;
    bool m_KeyOpen = false;
    std::size_t m_Current = 0;
    EValue m_Pending = EValue::None;
    std::u16string m_Text;
    std::string m_Scratch;
    // Notes wait for the end of the document, so that their times use the frame rate the
    // document declares wherever it declares it.
    std::vector<std::pair<std::u16string, int>> m_Notes;
};

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
