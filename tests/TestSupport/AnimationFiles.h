#ifndef QUARVO_TESTS_TESTSUPPORT_ANIMATIONFILES_H
#define QUARVO_TESTS_TESTSUPPORT_ANIMATIONFILES_H

#include <Quarvo/Resource/resources/Animation.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>

namespace Quarvo
{
namespace Testing
{

/// Builds the bytes of a binary animation file field by field, little-endian.
class TFileBytes
{
public:
    /// A 256-byte header text block: `text`, then NUL bytes.
    TFileBytes& HeaderText(const std::string& text)
    {
        std::string block(256, '\0');
        block.replace(0, std::min<std::size_t>(text.size(), 256), text, 0, 256);
        m_Bytes += block;
        return *this;
    }
    TFileBytes& UInt32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
        {
            m_Bytes += static_cast<char>((value >> (8 * i)) & 0xff);
        }
        return *this;
    }
    TFileBytes& Int32(std::int32_t value) { return UInt32(static_cast<std::uint32_t>(value)); }
    TFileBytes& Float(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return UInt32(bits);
    }
    TFileBytes& Bytes(const std::string& bytes)
    {
        m_Bytes += bytes;
        return *this;
    }
    /// A key record; the 6.0 skeletal format leaves out the scale.
    TFileBytes& Key(const Resource::TAnimationKey& key, bool withScale = true)
    {
        m_Bytes.append(reinterpret_cast<const char*>(key.reserved), 4);
        Float(key.translation.x).Float(key.translation.y).Float(key.translation.z);
        Float(key.rotation.x).Float(key.rotation.y).Float(key.rotation.z).Float(key.rotation.w);
        return withScale ? Float(key.scale) : *this;
    }
    /// A tag record: frame number, length with the NUL, the UTF-8 name and its NUL.
    TFileBytes& Tag(std::int32_t frame, const std::string& name)
    {
        Int32(frame).Int32(static_cast<std::int32_t>(name.size() + 1));
        m_Bytes += name;
        m_Bytes += '\0';
        return *this;
    }
    /// A bone name record: byte length, the UTF-16LE code units and a NUL unit.
    TFileBytes& BoneName(const std::u16string& name)
    {
        Int32(static_cast<std::int32_t>(2 * name.size() + 2));
        for (const char16_t unit : name)
        {
            m_Bytes += static_cast<char>(unit & 0xff);
            m_Bytes += static_cast<char>(unit >> 8);
        }
        m_Bytes += std::string(2, '\0');
        return *this;
    }

    const std::string& str() const { return m_Bytes; }

private:
    std::string m_Bytes;
};

/// A key with distinct values everywhere, the reserved bytes included, derived from `seed`.
inline Resource::TAnimationKey MakeKey(int seed)
{
    Resource::TAnimationKey key;
    for (int i = 0; i < 4; ++i)
    {
        key.reserved[i] = static_cast<std::uint8_t>(0xA0 + seed * 4 + i);
    }
    const auto s = static_cast<float>(seed);
    key.translation = Math::Vec3(s + 0.25f, -s, 2.0f * s);
    key.rotation = Math::Quaternion(0.5f, -0.5f, 0.5f, 0.5f + 0.125f * s);
    key.scale = 1.0f + 0.5f * s;
    return key;
}

/// A stream buffer over a string that cannot seek, the way a pipe or a decompressing stream
/// behaves: a reader must not count on knowing the size.
class TUnseekableBuffer : public std::stringbuf
{
public:
    explicit TUnseekableBuffer(const std::string& content) : std::stringbuf(content) {}

protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override
    {
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }
};

} // namespace Testing
} // namespace Quarvo

#endif
