#include "resources/AnimationBinaryFormat.h"

#include "System/StreamSize.h"
#include "resources/AnimationText.h"

#include <Quarvo/System/StringConversion.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

namespace
{

// Keys are decoded through a buffer of this many records at a time: large enough that each read
// is one big copy from the stream, small enough to stay in the cache.
constexpr std::size_t KeysPerChunk = 2048;
// Byte strings of a stream of unknown size grow by at most this much per read.
constexpr std::size_t BytesPerChunk = 65536;
// The smallest tag record: frame number, length and a name of just its NUL.
constexpr std::uint64_t MinimumTagRecordSize = 9;

std::uint32_t GetUInt32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

float GetFloat(const unsigned char* p)
{
    const std::uint32_t bits = GetUInt32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutUInt32(unsigned char* p, std::uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

void PutFloat(unsigned char* p, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutUInt32(p, bits);
}

template <std::size_t RecordSize>
inline void DecodeKey(const unsigned char* p, TAnimationKey& key)
{
    std::memcpy(key.reserved, p, sizeof key.reserved);
    key.translation.x = GetFloat(p + 4);
    key.translation.y = GetFloat(p + 8);
    key.translation.z = GetFloat(p + 12);
    key.rotation.x = GetFloat(p + 16);
    key.rotation.y = GetFloat(p + 20);
    key.rotation.z = GetFloat(p + 24);
    key.rotation.w = GetFloat(p + 28);
    if constexpr (RecordSize == KeyRecordSize)
    {
        key.scale = GetFloat(p + 32);
    }
}

void EncodeKey(const TAnimationKey& key, unsigned char* p)
{
    std::memcpy(p, key.reserved, sizeof key.reserved);
    PutFloat(p + 4, key.translation.x);
    PutFloat(p + 8, key.translation.y);
    PutFloat(p + 12, key.translation.z);
    PutFloat(p + 16, key.rotation.x);
    PutFloat(p + 20, key.rotation.y);
    PutFloat(p + 24, key.rotation.z);
    PutFloat(p + 28, key.rotation.w);
    PutFloat(p + 32, key.scale);
}

// Walks key records of RecordSize bytes in a byte buffer, giving each as the key it decodes to:
// appending a range of these to a key list constructs every key in place, in one pass.
template <std::size_t RecordSize>
class TKeyRecordIterator
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TAnimationKey;
    using difference_type = std::ptrdiff_t;
    using pointer = const TAnimationKey*;
    using reference = TAnimationKey;

    explicit TKeyRecordIterator(const unsigned char* record) : m_Record(record) {}

    TAnimationKey operator*() const
    {
        TAnimationKey key;
        DecodeKey<RecordSize>(m_Record, key);
        return key;
    }
    TKeyRecordIterator& operator++()
    {
        m_Record += RecordSize;
        return *this;
    }
    TKeyRecordIterator operator++(int)
    {
        TKeyRecordIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const TKeyRecordIterator& other) const { return m_Record == other.m_Record; }
    bool operator!=(const TKeyRecordIterator& other) const { return m_Record != other.m_Record; }

private:
    const unsigned char* m_Record;
};

// Appends the `count` key records at `records` to `keys`.
template <std::size_t RecordSize>
void AppendKeys(const unsigned char* records, std::size_t count, std::vector<TAnimationKey>& keys)
{
    keys.insert(keys.end(), TKeyRecordIterator<RecordSize>(records),
                TKeyRecordIterator<RecordSize>(records + count * RecordSize));
}

} // namespace

TAnimationReader::TAnimationReader(std::istream& stream)
    : m_Stream(stream), m_SizeKnown(System::Detail::MeasureRemaining(stream, m_Remaining))
{
}

void TAnimationReader::Read(void* data, std::size_t size, const char* what)
{
    m_Stream.read(static_cast<char*>(data), static_cast<std::streamsize>(size));
    const auto count = static_cast<std::size_t>(m_Stream.gcount());
    if (count != size)
    {
        throw std::runtime_error(std::string("The file ends inside ") + what);
    }
    m_Remaining -= std::min<std::uint64_t>(m_Remaining, size);
}

std::uint32_t TAnimationReader::ReadUInt32(const char* what)
{
    unsigned char bytes[4];
    Read(bytes, sizeof bytes, what);
    return GetUInt32(bytes);
}

std::int32_t TAnimationReader::ReadInt32(const char* what)
{
    return static_cast<std::int32_t>(ReadUInt32(what));
}

float TAnimationReader::ReadFloat(const char* what)
{
    unsigned char bytes[4];
    Read(bytes, sizeof bytes, what);
    return GetFloat(bytes);
}

bool TAnimationReader::TryReadUInt32(std::uint32_t& value, const char* what)
{
    unsigned char bytes[4];
    m_Stream.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    const std::streamsize count = m_Stream.gcount();
    if (count == 0 && m_Stream.eof() && !m_Stream.bad())
    {
        return false;
    }
    if (count != static_cast<std::streamsize>(sizeof bytes))
    {
        throw std::runtime_error(std::string("The file ends inside ") + what);
    }
    m_Remaining -= std::min<std::uint64_t>(m_Remaining, sizeof bytes);
    value = GetUInt32(bytes);
    return true;
}

void TAnimationReader::CheckCount(std::uint64_t count, std::uint64_t minimumSize,
                                  const char* what) const
{
    // count and minimumSize are below 2^32 each, so the product cannot overflow.
    if (m_SizeKnown && count * minimumSize > m_Remaining)
    {
        throw std::runtime_error("The file is too short for its " + std::to_string(count) + " " +
                                 what + ": " + std::to_string(m_Remaining) + " bytes are left");
    }
}

void TAnimationReader::ReadKeys(std::uint32_t count, std::size_t recordSize,
                                std::vector<TAnimationKey>& keys)
{
    CheckCount(count, recordSize, "keys");
    keys.reserve(keys.size() + (m_SizeKnown ? count : std::min<std::size_t>(count, KeysPerChunk)));
    // The records are read a chunk at a time into a buffer that stays in the cache, and decoded
    // from there into the keys they become: each key's storage is written once, as it is
    // appended, and only whole chunks of decoded keys are kept.
    std::size_t left = count;
    while (left > 0)
    {
        const std::size_t chunk = std::min(left, KeysPerChunk);
        m_Chunk.resize(std::max(m_Chunk.size(), chunk * recordSize));
        Read(m_Chunk.data(), chunk * recordSize, "the keys");
        if (recordSize == KeyRecordSize)
        {
            AppendKeys<KeyRecordSize>(m_Chunk.data(), chunk, keys);
        }
        else
        {
            AppendKeys<ShortKeyRecordSize>(m_Chunk.data(), chunk, keys);
        }
        left -= chunk;
    }
}

void TAnimationReader::ReadTags(int frameRate, TAnimation::TTagTable& tags)
{
    std::uint32_t count = 0;
    if (!TryReadUInt32(count, "the tag count"))
    {
        return;
    }
    CheckCount(count, MinimumTagRecordSize, "tag records");
    std::string name;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::int32_t frame = ReadInt32("a tag record");
        const std::int32_t length = ReadInt32("a tag record");
        if (length <= 0)
        {
            throw std::runtime_error("Tag record " + std::to_string(i) +
                                     " has an invalid name length of " + std::to_string(length));
        }
        CheckCount(static_cast<std::uint64_t>(length), 1, "bytes of a tag name");
        name.clear();
        for (std::size_t left = static_cast<std::size_t>(length); left > 0;)
        {
            const std::size_t chunk = std::min(left, BytesPerChunk);
            const std::size_t old = name.size();
            name.resize(old + chunk);
            Read(&name[old], chunk, "a tag name");
            left -= chunk;
        }
        const std::size_t end = name.find('\0');
        if (end == std::string::npos)
        {
            throw std::runtime_error("Tag record " + std::to_string(i) +
                                     " has a name without its terminating NUL");
        }
        name.resize(end);
        tags[System::ToWide(name)].push_back(FrameTime(frame, frameRate));
    }
}

float ReadHeaderVersion(const unsigned char* text, std::string* versionText)
{
    // An XML document under a binary file's name is the likeliest mix-up: say so.
    const char* const why = text[0] == '<' ? "Invalid file format: the file holds XML text, not "
                                             "the binary format its name selects"
                                           : "Invalid file format: the file does not start with "
                                             "the header text \"VerUzurovud Version\"";
    const void* nul = std::memchr(text, 0, HeaderTextSize);
    if (nul == nullptr)
    {
        throw std::runtime_error(why);
    }
    const std::string_view header(reinterpret_cast<const char*>(text),
                                  static_cast<const unsigned char*>(nul) - text);
    const std::size_t lastBlank = header.rfind(' ');
    if (header.substr(0, lastBlank) != HeaderWords)
    {
        throw std::runtime_error(why);
    }
    // As scanf's "VerUzurovud Version %f": the number follows the words after white space.
    float version = std::numeric_limits<float>::quiet_NaN();
    ScanFloats(header.substr(lastBlank), &version, 1);
    if (versionText != nullptr)
    {
        *versionText = std::string(header.substr(lastBlank + 1));
    }
    return version;
}

bool IsVersion(float version, double expected)
{
    return std::fabs(static_cast<double>(version) - expected) < 0.00001;
}

void MakeHeaderText(unsigned char* text, const char* version)
{
    const std::string header = std::string(HeaderWords) + " " + version;
    std::memset(text, 0, HeaderTextSize);
    std::memcpy(text, header.c_str(), header.size() + 1);
}

void TAnimationWriter::Write(const void* data, std::size_t size)
{
    m_Stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void TAnimationWriter::WriteUInt32(std::uint32_t value)
{
    unsigned char bytes[4];
    PutUInt32(bytes, value);
    Write(bytes, sizeof bytes);
}

void TAnimationWriter::WriteInt32(std::int32_t value)
{
    WriteUInt32(static_cast<std::uint32_t>(value));
}

void TAnimationWriter::WriteFloat(float value)
{
    unsigned char bytes[4];
    PutFloat(bytes, value);
    Write(bytes, sizeof bytes);
}

void TAnimationWriter::WriteCount(std::size_t count, const char* what)
{
    if (count > std::numeric_limits<std::uint32_t>::max())
    {
        throw std::runtime_error("Too many " + std::string(what) +
                                 " for the file format: " + std::to_string(count));
    }
    WriteUInt32(static_cast<std::uint32_t>(count));
}

void TAnimationWriter::WriteKeys(const std::vector<TAnimationKey>& keys)
{
    WriteCount(keys.size(), "keys");
    for (std::size_t done = 0; done < keys.size();)
    {
        const std::size_t chunk = std::min(keys.size() - done, KeysPerChunk);
        m_Buffer.resize(chunk * KeyRecordSize);
        unsigned char* record = m_Buffer.data();
        for (std::size_t i = 0; i < chunk; ++i, record += KeyRecordSize)
        {
            EncodeKey(keys[done + i], record);
        }
        Write(m_Buffer.data(), m_Buffer.size());
        done += chunk;
    }
}

void TAnimationWriter::WriteTags(int frameRate, const TAnimation::TTagTable& tags)
{
    std::size_t count = 0;
    for (const auto& tag : tags)
    {
        count += tag.second.size();
    }
    WriteCount(count, "tag records");
    for (const auto& tag : tags)
    {
        // UTF-8 holds every name; the record length counts the bytes and the NUL.
        const std::string name = System::ToNarrow(tag.first);
        if (name.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        {
            throw std::runtime_error("Tag name too long for the file format");
        }
        const auto length = static_cast<std::int32_t>(name.size() + 1);
        for (const float time : tag.second)
        {
            WriteInt32(NearestFrame(time, frameRate));
            WriteInt32(length);
            Write(name.c_str(), name.size() + 1);
        }
    }
}

void TAnimationWriter::Finish()
{
    m_Stream.flush();
    if (!m_Stream)
    {
        throw std::runtime_error("Cannot write to the output stream");
    }
}

float FrameTime(std::int32_t frame, int frameRate)
{
    return static_cast<float>(static_cast<double>(frame) / static_cast<double>(frameRate));
}

std::int32_t NearestFrame(float time, int frameRate)
{
    // Rounded, not truncated: a time read from frame n is n / rate rounded to float, which can
    // lie just below n / rate; truncating its product with the rate would move the tag to n - 1.
    const double frame = std::round(static_cast<double>(time) * static_cast<double>(frameRate));
    if (std::isnan(frame))
    {
        return 0;
    }
    constexpr double Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double Highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(frame, Lowest, Highest));
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
