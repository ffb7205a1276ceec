#ifndef QUARVO_INTERCHANGE_GLTFDOCUMENT_H
#define QUARVO_INTERCHANGE_GLTFDOCUMENT_H

// A glTF asset read from disk and checked before it is converted: buffers only from the GLB,
// data URIs or files of the asset's own directory, every index used by the importer in range,
// the node graph a forest. Errors name the file and the JSON pointer of the offending value.

#include "TransformMath.h"

#include <nlohmann/json_fwd.hpp>
#include <tiny_gltf.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Interchange
{

/// Floats read from an accessor: in place in the document's buffer when they are stored as the
/// host's own packed floats, else a copy. Valid while the document lives.
struct TFloats
{
    std::shared_ptr<const std::vector<float>> copy;
    const float* data = nullptr;
    std::size_t size = 0;

    bool empty() const { return size == 0; }
    float operator[](std::size_t i) const { return data[i]; }
};

class TGltfDocument
{
public:
    /// Reads and checks `path`; throws TInterchangeError.
    explicit TGltfDocument(const std::string& path);
    /// Checks an asset held in memory, named `name`; it may refer to no external file.
    TGltfDocument(const std::string& name, const std::string& bytes);

    const tinygltf::Model& Model() const { return m_Model; }
    const std::string& Path() const { return m_Path; }

    /// Throws TInterchangeError with "<file>: <pointer>: <cause>".
    [[noreturn]] void Fail(const std::string& pointer, const std::string& cause) const;

    /// The floats of accessor `index`, `components` per element, referenced at `pointer`;
    /// FLOAT or normalised integer components, `type` one of TINYGLTF_TYPE_*; every one finite.
    TFloats ReadFloats(int index, int type, const std::string& pointer) const;

    /// The parent node of each node, -1 for roots.
    const std::vector<int>& Parents() const { return m_Parents; }
    /// The local transform of node `index` (TRS, or its decomposed matrix).
    TTrs LocalTransform(int index) const;

private:
    void Load(const char* bytes, std::size_t size);
    /// The bytes of buffer `index`: the GLB's binary chunk, read in place, or tinygltf's copy.
    const unsigned char* BufferData(int index, std::size_t& size) const;
    /// Checks the buffers' URIs; returns the files they name.
    std::set<std::string> CheckUris(const nlohmann::json& document) const;
    /// For a GLB whose buffer 0 is its binary chunk: the GLB to give tinygltf, with a stand-in
    /// of 4 bytes for the chunk, which is then read in place. Empty when tinygltf should read
    /// the file as it is.
    std::string WithBinaryInPlace(nlohmann::json& document, const char* bytes, std::uint64_t length,
                                  std::uint64_t jsonLength);
    void CheckGraph();
    /// Whether `count` floats at `values` are all finite; of the file's bytes, only the blocks
    /// whose reading found a suspect word are looked at again.
    bool AllFiniteInPlace(const float* values, std::size_t count) const;

    /// The blocks in which the file is read.
    static constexpr std::size_t kScanBlock = std::size_t(256) << 10;

    std::string m_Path;
    std::string m_Directory;
    /// The file as read; a GLB's binary chunk is used where it lies.
    std::unique_ptr<char[]> m_Bytes;
    /// Buffer 0 of a GLB, in m_Bytes; null when tinygltf holds every buffer.
    const unsigned char* m_Binary = nullptr;
    std::size_t m_BinarySize = 0;
    /// Per block of m_Bytes read from a file: whether one of its 4-byte aligned words has the
    /// exponent of an infinity or NaN when taken as a float. Empty for assets given in memory.
    std::vector<char> m_Suspect;
    tinygltf::Model m_Model;
    std::vector<int> m_Parents;
};

} // namespace Interchange
} // namespace Quarvo

#endif
