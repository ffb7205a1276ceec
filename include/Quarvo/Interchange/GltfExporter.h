#ifndef QUARVO_INTERCHANGE_GLTFEXPORTER_H
#define QUARVO_INTERCHANGE_GLTFEXPORTER_H

#include <Quarvo/Interchange/Export.h>
#include <Quarvo/Interchange/InterchangeError.h>
#include <Quarvo/Resource.h>

#include <memory>
#include <string>

namespace Quarvo
{
namespace Interchange
{

/// Builds one glTF 2.0 asset from loaded resources of every kind, then writes it as a .glb
/// (binary) or a .gltf (JSON with its buffer embedded as a data URI).
///
/// - A skeleton becomes one node per bone under an armature node, one skin, and a small bone
///   mesh skinned rigidly to every joint so that viewers show it.
/// - A skeletal animation becomes one animation over the joints of the skeleton given with it
///   (bones matched by name), or over joints made from its own bone names.
/// - A general animation becomes one animated node.
/// - A scene becomes its node tree; types, user-defined properties and user elements go to the
///   nodes' extras.
/// - A terrain becomes one mesh with positions, vertex normals and the grid's triangles.
/// Every node goes into the one default scene. The resources must stay loaded until written.
class QUARVO_INTERCHANGE_API TGltfExporter
{
public:
    explicit TGltfExporter(TWarningHandler warning = {});
    ~TGltfExporter();
    TGltfExporter(const TGltfExporter&) = delete;
    TGltfExporter& operator=(const TGltfExporter&) = delete;

    void AddSkeleton(const Resource::TSkeleton& skeleton, const std::string& name);
    /// `skeleton` may be null: the joints are then made from the animation's bone names with
    /// identity rest transforms. A skeleton not added before is added with the name `name`.
    void AddSkeletalAnimation(const Resource::TSkeletalAnimation& animation,
                              const std::string& name, const Resource::TSkeleton* skeleton);
    void AddGeneralAnimation(const Resource::TGeneralAnimation& animation, const std::string& name);
    void AddScene(const Resource::TScene& scene, const std::string& name);
    /// `step` keeps every step-th vertex along each axis (and the last one).
    void AddTerrain(const Resource::TTerrain& terrain, const std::string& name, int step = 1);

    /// The asset as GLB bytes.
    std::string ToGlb() const;
    /// The asset as glTF JSON text with the buffer embedded.
    std::string ToGltf() const;
    /// Writes `path` as GLB when it ends in ".glb", else as glTF JSON.
    void Write(const std::string& path) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_Impl;
};

} // namespace Interchange
} // namespace Quarvo

#endif
