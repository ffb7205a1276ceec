#ifndef QUARVO_INTERCHANGE_GLTFDOCUMENT_H
#define QUARVO_INTERCHANGE_GLTFDOCUMENT_H

// A glTF asset read from disk and checked before it is converted: buffers only from the GLB,
// data URIs or files of the asset's own directory, every index used by the importer in range,
// the node graph a forest. Errors name the file and the JSON pointer of the offending value.

#include "TransformMath.h"

#include <tiny_gltf.h>

#include <set>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Interchange
{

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
    /// FLOAT or normalised integer components, `type` one of TINYGLTF_TYPE_*.
    std::vector<float> ReadFloats(int index, int type, const std::string& pointer) const;

    /// The parent node of each node, -1 for roots.
    const std::vector<int>& Parents() const { return m_Parents; }
    /// The local transform of node `index` (TRS, or its decomposed matrix).
    TTrs LocalTransform(int index) const;

private:
    void Load(const std::string& bytes);
    /// Checks the buffers' URIs; returns the files they name.
    std::set<std::string> CheckUris(const std::string& json) const;
    void CheckGraph();

    std::string m_Path;
    std::string m_Directory;
    tinygltf::Model m_Model;
    std::vector<int> m_Parents;
};

} // namespace Interchange
} // namespace Quarvo

#endif
