/*
 * Assembles one binary buffer as an ordered list of parts and streams it out on demand. Each part
 * gets a 4-byte-aligned offset when it is added. AddBytes copies its data at once, while AddKeys
 * only records a pointer to a key list and reserves room for its floats. Those keys must stay
 * unchanged until Write turns them into floats block by block through PutKeys and SendFloats.
 * Write fills every gap and the tail with zero bytes, so the sink receives exactly Size() bytes;
 * TBase64Writer can be that sink, carrying up to two bytes between calls until Finish.
 */
#include "GltfBuffer.h"

#include "TransformMath.h"

#include <algorithm>
#include <cstring>

namespace Quarvo
{
namespace Interchange
{

namespace
{

// Keys turned into floats per block while writing.
constexpr std::size_t kKeysPerBlock = 4096;

// The floats of `part` of `count` keys at `out`; returns how many. A loop per part, so that
// none decides the part per key.
std::size_t PutKeys(const Resource::TAnimationKey* keys, std::size_t count,
                    TGltfBuffer::EKeyPart part, float* out)
{
    switch (part)
    {
    case TGltfBuffer::EKeyPart::Translation:
        for (std::size_t k = 0; k < count; ++k, out += 3)
        {
            out[0] = keys[k].translation.x;
            out[1] = keys[k].translation.y;
            out[2] = keys[k].translation.z;
        }
        return count * 3;
    case TGltfBuffer::EKeyPart::Rotation:
        for (std::size_t k = 0; k < count; ++k, out += 4)
        {
            const Math::Quaternion& r = keys[k].rotation;
            // Normalised in doubles before narrowing to float, so each stored rotation is a unit
            // quaternion up to float rounding.
            const std::array<double, 4> q = Normalized({r.x, r.y, r.z, r.w});
            out[0] = static_cast<float>(q[0]);
            out[1] = static_cast<float>(q[1]);
            out[2] = static_cast<float>(q[2]);
            out[3] = static_cast<float>(q[3]);
        }
        return count * 4;
    case TGltfBuffer::EKeyPart::Scale:
    default:
        for (std::size_t k = 0; k < count; ++k, out += 3)
        {
            // The uniform scale is written three times to fill the 3-float slot that Components
            // gives Scale.
            out[0] = keys[k].scale;
            out[1] = keys[k].scale;
            out[2] = keys[k].scale;
        }
        return count * 3;
    }
}

// Sends `count` floats as little-endian bytes; `bytes` is room for them on other hosts.
void SendFloats(const float* values, std::size_t count, std::vector<unsigned char>& bytes,
                const TGltfBuffer::TSink& sink)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // On a little-endian host the floats' memory already has the byte order sent, so no copy is
    // made and `bytes` stays unused.
    static_cast<void>(bytes);
    sink(reinterpret_cast<const char*>(values), count * sizeof(float));
#else
    // Otherwise each float's bits are split low byte first into `bytes`, which keeps its capacity
    // across the calls from Write.
    bytes.resize(count * sizeof(float));
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, values + i, sizeof(bits));
        for (std::size_t b = 0; b < 4; ++b)
        {
            bytes[i * 4 + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    sink(reinterpret_cast<const char*>(bytes.data()), bytes.size());
#endif
}

const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::uint64_t TGltfBuffer::Align()
{
    // Rounds up to a multiple of 4: an end of 10 becomes 12, one of 12 stays 12; Write fills the
    // gap with zeros.
    m_End = (m_End + 3) / 4 * 4;
    return m_End;
}

std::size_t TGltfBuffer::AddBytes(const void* bytes, std::size_t size)
{
    TPart part;
    part.offset = Align();
    const auto* begin = static_cast<const unsigned char*>(bytes);
    part.bytes.assign(begin, begin + size);
    m_End += size;
    m_Parts.push_back(std::move(part));
    return static_cast<std::size_t>(m_Parts.back().offset);
}

std::size_t TGltfBuffer::AddKeys(const std::vector<Resource::TAnimationKey>& keys, EKeyPart part)
{
    TPart added;
    added.offset = Align();
    added.keys = &keys;
    added.keyPart = part;
    // Only the size is reserved here: 100 rotation keys take 100 × 4 × 4 = 1600 bytes, made during
    // Write.
    m_End += keys.size() * static_cast<std::uint64_t>(Components(part)) * sizeof(float);
    m_Parts.push_back(added);
    return static_cast<std::size_t>(added.offset);
}

void TGltfBuffer::Write(const TSink& sink) const
{
    static const char kZeros[4] = {0, 0, 0, 0};
    std::vector<float> block;
    std::vector<unsigned char> bytes;
    std::uint64_t written = 0;
    for (const TPart& part : m_Parts)
    {
        // Parts start at aligned ends, so each gap sent here is 0 to 3 zero bytes.
        sink(kZeros, static_cast<std::size_t>(part.offset - written));
        written = part.offset;
        if (part.keys == nullptr)
        {
            sink(reinterpret_cast<const char*>(part.bytes.data()), part.bytes.size());
            written += part.bytes.size();
            continue;
        }
        const std::vector<Resource::TAnimationKey>& keys = *part.keys;
        // The block holds the floats of at most kKeysPerBlock keys and is reused for each block of
        // this part; an empty key list gives an empty block and no pass of the loop.
        block.resize(std::min(keys.size(), kKeysPerBlock) *
                     static_cast<std::size_t>(Components(part.keyPart)));
        for (std::size_t first = 0; first < keys.size(); first += kKeysPerBlock)
        {
            const std::size_t count =
                PutKeys(keys.data() + first, std::min(keys.size() - first, kKeysPerBlock),
                        part.keyPart, block.data());
            SendFloats(block.data(), count, bytes, sink);
            written += count * sizeof(float);
        }
    }
    sink(kZeros, static_cast<std::size_t>(Size() - written));
}

void TBase64Writer::Encode(const unsigned char* group, std::size_t count, char* out) const
{
    const std::uint32_t bits = static_cast<std::uint32_t>(group[0]) << 16 |
                               (count > 1 ? static_cast<std::uint32_t>(group[1]) << 8 : 0) |
                               (count > 2 ? static_cast<std::uint32_t>(group[2]) : 0);
    out[0] = kBase64Digits[(bits >> 18) & 63];
    out[1] = kBase64Digits[(bits >> 12) & 63];
    // One input byte gives two digits and two '=', two bytes give three digits and one '='. For
    // the single byte 0xFF the bits are 0xFF0000, so the two digit indices are 63 and 48.
    out[2] = count > 1 ? kBase64Digits[(bits >> 6) & 63] : '=';
    out[3] = count > 2 ? kBase64Digits[bits & 63] : '=';
}

void TBase64Writer::Write(const char* bytes, std::size_t size)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    // Completes a group left from the previous call first; the loop runs only when one or two
    // bytes are pending.
    while (size > 0 && m_PendingCount > 0 && m_PendingCount < 3)
    {
        m_Pending[m_PendingCount++] = *in++;
        --size;
    }
    m_Text.clear();
    if (m_PendingCount == 3)
    {
        m_Text.resize(4);
        Encode(m_Pending, 3, m_Text.data());
        m_PendingCount = 0;
    }
    // Example: with two bytes pending and 5 new ones, one byte completes the pending group (4
    // characters), the next 3 make one group (4 more) and 1 stays pending; the sink receives 8
    // characters in one call.
    const std::size_t groups = size / 3;
    const std::size_t start = m_Text.size();
    m_Text.resize(start + groups * 4);
    for (std::size_t g = 0; g < groups; ++g)
    {
        Encode(in + g * 3, 3, m_Text.data() + start + g * 4);
    }
    in += groups * 3;
    size -= groups * 3;
    for (; size > 0; --size)
    {
        m_Pending[m_PendingCount++] = *in++;
    }
    if (!m_Text.empty())
    {
        m_Sink(m_Text.data(), m_Text.size());
    }
}

void TBase64Writer::Finish()
{
    if (m_PendingCount > 0)
    {
        char text[4];
        Encode(m_Pending, m_PendingCount, text);
        m_PendingCount = 0;
        m_Sink(text, sizeof(text));
    }
}

} // namespace Interchange
} // namespace Quarvo
