/*
 * Reads and writes the binary skeletal animation format. A file holds a header text carrying the
 * version, the local translation and rotation, and the frame rate, followed by counted bone-name
 * records, counted key lists and a tag table. LoadStream accepts versions 6.0 and 6.1, which
 * differ in key record size, and SaveStream always writes 6.1. Bone names are little-endian UTF-16
 * with a terminating NUL behind a byte-length prefix. On any failure both directions log, call
 * Cleanup and rethrow.
 */
#include <Quarvo/Resource/SkeletalAnimationLoader/BinarySkeletalAnimationLoader.h>

#include "core/RethrowLog.h"
#include "resources/AnimationBinaryFormat.h"
#include "resources/NumberText.h"

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

namespace
{

// A bone name record holds its byte length, then the name and a NUL as UTF-16.
constexpr std::size_t MaxBoneNameBytes =
    2 * (TBinarySkeletalAnimationLoader::MaxBoneNameLength + 1);
// The smallest bone name record: a 4-byte length plus a 2-byte NUL. It is given to CheckCount with
// the bone count.
constexpr std::uint64_t MinimumBoneNameRecordSize = 4 + 2;
// The smallest key list: its 4-byte key count.
constexpr std::uint64_t MinimumKeyListSize = 4;

std::u16string ReadBoneName(Detail::TAnimationReader& reader, std::uint32_t bone)
{
    const std::int32_t length = reader.ReadInt32("a bone name record");
    const std::string where = "The name record of bone " + std::to_string(bone);
    // The length must be even, hold at least the NUL, and fit MaxBoneNameBytes, which also keeps
    // the read below inside the bytes buffer.
    if (length < 2 || static_cast<std::size_t>(length) > MaxBoneNameBytes || length % 2 != 0)
    {
        throw std::runtime_error(where + " has an invalid length of " + std::to_string(length) +
                                 " bytes");
    }
    unsigned char bytes[MaxBoneNameBytes];
    reader.Read(bytes, static_cast<std::size_t>(length), "a bone name");
    std::u16string name;
    for (std::int32_t i = 0; i < length; i += 2)
    {
        // Low byte first: the bytes 0x41 0x00 give the unit 0x0041.
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        // The first NUL ends the name, and any units after it are skipped.
        if (unit == 0)
        {
            return name;
        }
        name.push_back(unit);
    }
    // A record whose length holds no NUL is rejected.
    throw std::runtime_error(where + " has no terminating NUL");
}

} // namespace

TBinarySkeletalAnimationLoader::TBinarySkeletalAnimationLoader()
{
    AddExtension("san");
}

TBinarySkeletalAnimationLoader::~TBinarySkeletalAnimationLoader() = default;

TSkeletalAnimationLoader::TLoadResult
TBinarySkeletalAnimationLoader::LoadStream(std::istream& stream, TBoneNames& names, TKeyLists& keys,
                                           TTagTable& tags)
{
    Cleanup();
    TLoadResult result;
    result.format.kind = TAnimationFileFormat::EKind::Binary;
    try
    {
        Detail::TAnimationReader reader(stream);
        unsigned char header[Detail::HeaderTextSize];
        reader.Read(header, sizeof header, "the header");
        m_Version = Detail::ReadHeaderVersion(header, &result.format.version);
        // Version 6.0 uses the short key records, and 6.1 the full ones.
        const bool shortKeys = Detail::IsVersion(m_Version, 6.0);
        if (!shortKeys && !Detail::IsVersion(m_Version, 6.1))
        {
            throw std::runtime_error(
                Detail::UnsupportedVersionMessage(result.format.version, "6.0 and 6.1"));
        }
        m_LocalTranslation.x = reader.ReadFloat("the header");
        m_LocalTranslation.y = reader.ReadFloat("the header");
        m_LocalTranslation.z = reader.ReadFloat("the header");
        m_LocalRotation.x = reader.ReadFloat("the header");
        m_LocalRotation.y = reader.ReadFloat("the header");
        m_LocalRotation.z = reader.ReadFloat("the header");
        m_LocalRotation.w = reader.ReadFloat("the header");
        // The frame rate is also passed to ReadTags below.
        m_FrameRate = reader.ReadInt32("the header");

        const std::uint32_t boneCount = reader.ReadUInt32("the bone count");
        reader.CheckCount(boneCount, MinimumBoneNameRecordSize, "bone names");
        // With an unknown stream size nothing is reserved, and the vector grows only as records
        // are read.
        names.reserve(reader.IsSizeKnown() ? boneCount : 0);
        for (std::uint32_t bone = 0; bone < boneCount; ++bone)
        {
            names.push_back(ReadBoneName(reader, bone));
        }

        const std::size_t recordSize =
            shortKeys ? Detail::ShortKeyRecordSize : Detail::KeyRecordSize;
        const std::uint32_t listCount = reader.ReadUInt32("the key list count");
        reader.CheckCount(listCount, MinimumKeyListSize, "key lists");
        keys.reserve(reader.IsSizeKnown() ? listCount : 0);
        for (std::uint32_t list = 0; list < listCount; ++list)
        {
            // A fresh list is appended, and ReadKeys fills it in place.
            keys.emplace_back();
            const std::uint32_t keyCount = reader.ReadUInt32("a key count");
            reader.ReadKeys(keyCount, recordSize, keys.back());
        }

        reader.ReadTags(m_FrameRate, tags);
    }
    catch (...)
    {
        // Names, keys and tags appended before the failure stay with the caller.
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        Cleanup();
        throw;
    }
    // The format has no scale: the load reports the one the caller left in the loader.
    result.frameRate = m_FrameRate;
    result.localTranslation = m_LocalTranslation;
    result.localRotation = m_LocalRotation;
    result.localScale = m_LocalScale;
    return result;
}

bool TBinarySkeletalAnimationLoader::CanSave() const
{
    return true;
}

TAnimationFileFormat TBinarySkeletalAnimationLoader::SaveStream(std::ostream& stream,
                                                                const TBoneNames& names,
                                                                const TKeyLists& keys,
                                                                const TTagTable& tags)
{
    TAnimationFileFormat format{TAnimationFileFormat::EKind::Binary, "6.1"};
    try
    {
        Detail::TAnimationWriter writer(stream);
        unsigned char header[Detail::HeaderTextSize];
        Detail::MakeHeaderText(header, format.version.c_str());
        writer.Write(header, sizeof header);
        writer.WriteFloat(m_LocalTranslation.x);
        writer.WriteFloat(m_LocalTranslation.y);
        writer.WriteFloat(m_LocalTranslation.z);
        writer.WriteFloat(m_LocalRotation.x);
        writer.WriteFloat(m_LocalRotation.y);
        writer.WriteFloat(m_LocalRotation.z);
        writer.WriteFloat(m_LocalRotation.w);
        writer.WriteInt32(m_FrameRate);

        writer.WriteCount(names.size(), "bones");
        for (std::size_t bone = 0; bone < names.size(); ++bone)
        {
            const std::u16string& name = names[bone];
            // The limit is in UTF-16 units, so the name plus its NUL fits the MaxBoneNameBytes
            // buffer.
            if (name.size() > MaxBoneNameLength)
            {
                throw std::runtime_error("The name of bone " + std::to_string(bone) + " has " +
                                         std::to_string(name.size()) +
                                         " characters; the file format holds at most " +
                                         std::to_string(MaxBoneNameLength));
            }
            unsigned char bytes[MaxBoneNameBytes];
            std::size_t size = 0;
            for (const char16_t unit : name)
            {
                // Low byte first, mirroring ReadBoneName.
                bytes[size++] = static_cast<unsigned char>(unit);
                bytes[size++] = static_cast<unsigned char>(unit >> 8);
            }
            bytes[size++] = 0;
            bytes[size++] = 0;
            // The length includes the NUL: the name "Hip" is written as 3 * 2 + 2 = 8 bytes.
            writer.WriteInt32(static_cast<std::int32_t>(size));
            writer.Write(bytes, size);
        }

        writer.WriteCount(keys.size(), "key lists");
        for (const TKeyList& list : keys)
        {
            writer.WriteKeys(list);
        }

        writer.WriteTags(m_FrameRate, tags);
        // Finish runs only after the tags are written.
        writer.Finish();
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        Cleanup();
        throw;
    }
    // Cleanup runs after a successful save as well.
    Cleanup();
    return format;
}

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo
