#ifndef QUARVO_RESOURCE_SKELETALANIMATIONLOADER_BINARYSKELETALANIMATIONLOADER_H
#define QUARVO_RESOURCE_SKELETALANIMATIONLOADER_BINARYSKELETALANIMATIONLOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/SkeletalAnimationLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

/// Reads and writes the binary skeletal animation format, extension "san": a 288-byte header
/// (the text "VerUzurovud Version 6.1", the local translation and rotation, the frame rate), the
/// bone names as UTF-16, one key list per bone, then an optional tag section. All numbers are
/// little-endian. Version 6.0 files, whose 32-byte keys have no scale, are read as well (their
/// keys get scale 1); version 6.1, with 36-byte keys, is written.
class QUARVO_API TBinarySkeletalAnimationLoader : public TSkeletalAnimationLoader
{
public:
    /// The longest bone name the format holds, in UTF-16 code units.
    static constexpr std::size_t MaxBoneNameLength = 255;

    TBinarySkeletalAnimationLoader();
    ~TBinarySkeletalAnimationLoader() override;

    /// Reads the format and sets the frame rate, local translation and local rotation; the local
    /// scale is not in the file and stays. Throws std::runtime_error "Invalid file format", "File
    /// version is not supported", or a message naming the record that is cut short or whose
    /// count or length the file's remaining bytes cannot hold.
    TLoadResult LoadStream(std::istream& stream, TBoneNames& names, TKeyLists& keys,
                           TTagTable& tags) override;

    /// True: this format is the one skeletal animations are saved in.
    bool CanSave() const override;

    /// Writes version 6.1 with the loader's local translation, local rotation and frame rate; tag
    /// times become the nearest frame numbers. Throws std::runtime_error for a bone name longer
    /// than MaxBoneNameLength and for a stream that fails to take the bytes. Returns binary
    /// version "6.1".
    TAnimationFileFormat SaveStream(std::ostream& stream, const TBoneNames& names,
                                    const TKeyLists& keys, const TTagTable& tags) override;

private:
    float m_Version = 0.0f;
};

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo

#endif
