#ifndef QUARVO_INTERCHANGE_GLTFBUFFER_H
#define QUARVO_INTERCHANGE_GLTFBUFFER_H

// The one binary buffer of an exported asset, kept as a list of parts and made only while it
// is written: small parts (meshes, matrices, key times) are copied in; the key lists of
// animations are referenced and turned into floats block by block, so that no copy of the
// whole buffer is ever held.

#include <Quarvo/Resource.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace Quarvo
{
namespace Interchange
{

class TGltfBuffer
{
public:
    /// The floats taken from each key: translation (3), normalised rotation (4), the uniform
    /// scale repeated (3).
    enum class EKeyPart
    {
        Translation,
        Rotation,
        Scale
    };

    /// Receives the bytes in order, a block at a time.
    using TSink = std::function<void(const char* bytes, std::size_t size)>;

    /// Appends a copy of `size` bytes at the next 4-byte boundary; returns their offset.
    std::size_t AddBytes(const void* bytes, std::size_t size);
    /// Appends `part` of every key of `keys` as floats at the next 4-byte boundary; returns
    /// their offset. `keys` must stay unchanged until the last write.
    std::size_t AddKeys(const std::vector<Resource::TAnimationKey>& keys, EKeyPart part);

    static int Components(EKeyPart part) { return part == EKeyPart::Rotation ? 4 : 3; }

    /// The length in bytes, padded to a multiple of 4.
    std::uint64_t Size() const { return (m_End + 3) / 4 * 4; }

    /// Sends the buffer's bytes, padding included, to `sink`.
    void Write(const TSink& sink) const;

private:
    struct TPart
    {
        std::uint64_t offset = 0;
        std::vector<unsigned char> bytes;
        const std::vector<Resource::TAnimationKey>* keys = nullptr;
        EKeyPart keyPart = EKeyPart::Translation;
    };

    std::uint64_t Align();

    std::vector<TPart> m_Parts;
    std::uint64_t m_End = 0;
};

/// Encodes bytes as base64 while they arrive, a few at a time or in blocks.
class TBase64Writer
{
public:
    explicit TBase64Writer(TGltfBuffer::TSink sink) : m_Sink(std::move(sink)) {}

    void Write(const char* bytes, std::size_t size);
    /// Encodes the last one or two bytes with their padding.
    void Finish();

private:
    void Encode(const unsigned char* group, std::size_t count, char* out) const;

    TGltfBuffer::TSink m_Sink;
    unsigned char m_Pending[3] = {0, 0, 0};
    std::size_t m_PendingCount = 0;
    std::vector<char> m_Text;
};

} // namespace Interchange
} // namespace Quarvo

#endif
