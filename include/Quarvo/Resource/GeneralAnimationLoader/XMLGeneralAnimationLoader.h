#ifndef QUARVO_RESOURCE_GENERALANIMATIONLOADER_XMLGENERALANIMATIONLOADER_H
#define QUARVO_RESOURCE_GENERALANIMATIONLOADER_XMLGENERALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/GeneralAnimationLoader/GeneralAnimationLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

/// Reads the exporter's XML form of a general animation, extension "gan.xml". Read only.
///
/// Inside `Animations` it reads `TransformAnimations` (FrameCount, FrameRate), one `Key` per
/// frame with `Translation` (x y z), `Rotation` (three angles in radians) and `Scale` (three
/// numbers, the first is the scale), and `Note` (Frame, Value) tags. A `VerUzurovud` element
/// anywhere must have Version 6. The text of a value element is gathered until the element ends;
/// an empty or short value is rejected ("Errors in general animation key : translation", ...).
/// Key content before `TransformAnimations` or beyond its FrameCount is rejected, as is a
/// FrameCount that is negative or larger than the document could hold.
class QUARVO_API TXMLGeneralAnimationLoader : public TGeneralAnimationLoader
{
public:
    TXMLGeneralAnimationLoader();
    ~TXMLGeneralAnimationLoader() override;

    /// Parses the document, starting from frame rate 0, which stays when the document has no
    /// TransformAnimations. The format reported is XML with the Version text of the document's
    /// `VerUzurovud` element. Failures leave as std::runtime_error "Error in loading general
    /// animation : <cause>", where the cause of a rejected document carries its line and column.
    TLoadResult LoadStream(std::istream& stream, TKeyList& keys, TTagTable& tags) override;
};

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
