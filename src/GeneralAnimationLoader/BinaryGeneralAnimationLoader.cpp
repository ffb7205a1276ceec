/*
 * Loads and saves general animations in the binary "gan" format, version 6.0. A file is a header
 * text carrying the version, a 32-bit frame rate, a key count with fixed-size key records, and
 * then the tags. Each direction runs its steps as a lambda inside RunTranslating, together with a
 * message and a second lambda that calls Cleanup. The frame rate lives in m_FrameRate: LoadStream
 * fills it, and SaveStream writes whatever value it holds when called.
 */
#include <Quarvo/Resource/GeneralAnimationLoader/BinaryGeneralAnimationLoader.h>

#include "core/RethrowLog.h"
#include "resources/AnimationBinaryFormat.h"
#include "resources/NumberText.h"

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

TBinaryGeneralAnimationLoader::TBinaryGeneralAnimationLoader()
{
    AddExtension("gan");
}

TBinaryGeneralAnimationLoader::~TBinaryGeneralAnimationLoader() = default;

TGeneralAnimationLoader::TLoadResult
TBinaryGeneralAnimationLoader::LoadStream(std::istream& stream, TKeyList& keys, TTagTable& tags)
{
    // Cleanup runs first, so each load starts from the loader's reset state.
    Cleanup();
    TLoadResult result;
    result.format.kind = TAnimationFileFormat::EKind::Binary;
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in loading general animation", Detail::ECaughtText::AfterColon,
        [&]
        {
            Detail::TAnimationReader reader(stream);
            unsigned char header[Detail::HeaderTextSize];
            reader.Read(header, sizeof header, "the header");
            // ReadHeaderVersion also stores the version text in result.format.version, so the
            // error message can quote the version found.
            if (!Detail::IsVersion(Detail::ReadHeaderVersion(header, &result.format.version), 6.0))
            {
                throw std::runtime_error(
                    Detail::UnsupportedVersionMessage(result.format.version, "6.0"));
            }
            // The frame rate goes into the member because ReadTags below and any later SaveStream
            // both use it.
            m_FrameRate = reader.ReadInt32("the header");
            const std::uint32_t keyCount = reader.ReadUInt32("the key count");
            // keyCount comes straight from the file, and each key record is KeyRecordSize bytes.
            reader.ReadKeys(keyCount, Detail::KeyRecordSize, keys);
            reader.ReadTags(m_FrameRate, tags);
        },
        [this] { Cleanup(); });
    result.frameRate = m_FrameRate;
    return result;
}

bool TBinaryGeneralAnimationLoader::CanSave() const
{
    return true;
}

TAnimationFileFormat TBinaryGeneralAnimationLoader::SaveStream(std::ostream& stream,
                                                               const TKeyList& keys,
                                                               const TTagTable& tags)
{
    // Saves always write version 6.0, the only version LoadStream accepts.
    TAnimationFileFormat format{TAnimationFileFormat::EKind::Binary, "6.0"};
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in saving general animation", Detail::ECaughtText::AfterColon,
        [&]
        {
            Detail::TAnimationWriter writer(stream);
            unsigned char header[Detail::HeaderTextSize];
            // The header text is built from the same version string that is returned in format.
            Detail::MakeHeaderText(header, format.version.c_str());
            writer.Write(header, sizeof header);
            writer.WriteInt32(m_FrameRate);
            writer.WriteKeys(keys);
            writer.WriteTags(m_FrameRate, tags);
            writer.Finish();
        },
        [this] { Cleanup(); });
    // Cleanup also runs once the body has completed, so a successful save leaves the loader in its
    // reset state.
    Cleanup();
    return format;
}

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
