#ifndef QUARVO_RESOURCE_GENERALANIMATIONLOADER_BINARYGENERALANIMATIONLOADER_H
#define QUARVO_RESOURCE_GENERALANIMATIONLOADER_BINARYGENERALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/GeneralAnimationLoader/GeneralAnimationLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

/// Reads and writes the binary general animation format, extension "gan": a 256-byte header
/// text "VerUzurovud Version 6.0", the frame rate, the key count and the 36-byte keys, then an
/// optional tag section. All numbers are little-endian.
class QUARVO_API TBinaryGeneralAnimationLoader : public TGeneralAnimationLoader
{
public:
    TBinaryGeneralAnimationLoader();
    ~TBinaryGeneralAnimationLoader() override;

    /// Reads the format. Failures leave as std::runtime_error "Error in loading general
    /// animation : <cause>"; causes include "Invalid file format", "File version is not
    /// supported" and counts or lengths that the file's remaining bytes cannot hold.
    TLoadResult LoadStream(std::istream& stream, TKeyList& keys, TTagTable& tags) override;

    /// True: this format is the one general animations are saved in.
    bool CanSave() const override;

    /// Writes the format at the loader's frame rate; tag times become the nearest frame numbers.
    /// Failures, including a stream that fails to take the bytes, leave as std::runtime_error
    /// "Error in saving general animation : <cause>". Returns binary version "6.0".
    TAnimationFileFormat SaveStream(std::ostream& stream, const TKeyList& keys,
                                    const TTagTable& tags) override;
};

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
