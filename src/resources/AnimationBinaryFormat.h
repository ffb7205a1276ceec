#ifndef QUARVO_SRC_RESOURCES_ANIMATIONBINARYFORMAT_H
#define QUARVO_SRC_RESOURCES_ANIMATIONBINARYFORMAT_H

#include <Quarvo/Resource/resources/Animation.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// Size of the text block that opens both binary animation formats.
constexpr std::size_t HeaderTextSize = 256;
/// The words before the version number in the header text.
constexpr const char* HeaderWords = "VerUzurovud Version";
/// Size of a key record with its scale.
constexpr std::size_t KeyRecordSize = 36;
/// Size of a key record of the old skeletal format, which has no scale.
constexpr std::size_t ShortKeyRecordSize = 32;

/// Reads the little-endian fields of an animation file and keeps track of how much of the stream
/// is left, so that counts read from the file can be checked against the bytes that are actually
/// there before anything is allocated for them. Streams that cannot tell their size (they cannot
/// seek) are read in bounded chunks instead, so allocations still follow the data read.
class TAnimationReader
{
public:
    explicit TAnimationReader(std::istream& stream);

    /// Reads exactly `size` bytes. Throws std::runtime_error "The file ends inside <what>" when
    /// the stream has fewer.
    void Read(void* data, std::size_t size, const char* what);
    std::uint32_t ReadUInt32(const char* what);
    std::int32_t ReadInt32(const char* what);
    float ReadFloat(const char* what);

    /// Reads a uint32 unless the stream has ended exactly here; returns false then. A stream that
    /// ends inside the field fails as Read does.
    bool TryReadUInt32(std::uint32_t& value, const char* what);

    /// Throws std::runtime_error unless `count` records of at least `minimumSize` bytes each fit
    /// in what is left of the stream. Streams of unknown size pass; their reads fail instead.
    void CheckCount(std::uint64_t count, std::uint64_t minimumSize, const char* what) const;

    /// Whether the stream's remaining size is known.
    bool IsSizeKnown() const { return m_SizeKnown; }

    /// Reads `count` key records of `recordSize` bytes (36, or 32 without the scale, which then
    /// stays 1) and appends them to `keys`.
    void ReadKeys(std::uint32_t count, std::size_t recordSize, std::vector<TAnimationKey>& keys);

    /// Reads the optional tag section: nothing when the stream ends before the record count,
    /// else the count and that many records. Times are frame numbers over `frameRate`.
    void ReadTags(int frameRate, TAnimation::TTagTable& tags);

private:
    std::istream& m_Stream;
    std::uint64_t m_Remaining = 0;
    bool m_SizeKnown = false;
    // The records of one chunk of keys on their way to the keys.
    std::vector<unsigned char> m_Chunk;
};

/// Checks the header text (the first HeaderTextSize bytes of a file) and returns its version.
/// Throws std::runtime_error "Invalid file format" unless the text, up to its first NUL and cut
/// at its last blank, is HeaderWords. A missing or unreadable number gives NaN. When
/// `versionText` is given, it receives the text after the last blank as the file writes it.
float ReadHeaderVersion(const unsigned char* text, std::string* versionText = nullptr);

/// Whether `version` lies within 0.00001 of `expected`.
bool IsVersion(float version, double expected);

/// The header text block for `version` ("6.0" or "6.1"): the words, the version, then NULs.
void MakeHeaderText(unsigned char* text, const char* version);

/// Writes little-endian fields and key and tag records.
class TAnimationWriter
{
public:
    explicit TAnimationWriter(std::ostream& stream) : m_Stream(stream) {}

    void Write(const void* data, std::size_t size);
    void WriteUInt32(std::uint32_t value);
    void WriteInt32(std::int32_t value);
    void WriteFloat(float value);
    /// Writes a count that the format holds as uint32; throws std::runtime_error when it is too
    /// large for one.
    void WriteCount(std::size_t count, const char* what);

    /// Writes the 36-byte records of `keys`.
    void WriteKeys(const std::vector<TAnimationKey>& keys);

    /// Writes the tag section: the record count, then one record per time, names in table order
    /// as UTF-8, frame numbers rounded to the nearest frame at `frameRate`.
    void WriteTags(int frameRate, const TAnimation::TTagTable& tags);

    /// Flushes the stream and throws std::runtime_error when anything failed to be written.
    void Finish();

private:
    std::ostream& m_Stream;
    std::vector<unsigned char> m_Buffer;
};

/// The time in seconds of frame `frame` at `frameRate`, as float.
float FrameTime(std::int32_t frame, int frameRate);

/// The frame nearest to `time` at `frameRate`, clamped to the int32 range; 0 for NaN.
std::int32_t NearestFrame(float time, int frameRate);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
