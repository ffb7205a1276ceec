#ifndef QUARVO_INTERCHANGE_GLTFIMPORTER_H
#define QUARVO_INTERCHANGE_GLTFIMPORTER_H

#include <Quarvo/Interchange/Export.h>
#include <Quarvo/Interchange/InterchangeError.h>
#include <Quarvo/Resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Interchange
{

/// One file that an import produces: its name (no directory) and its bytes.
struct TImportedFile
{
    std::string name;
    std::string contents;
};

/// Converts a glTF 2.0 asset (.gltf or .glb) into the library's formats:
/// - `<skin>.skl.xml` per skin (bones from the joints, posture from their rest transforms);
/// - `<animation>.san` per animation that drives joints of a skin;
/// - `<animation>.gan` per animation that drives one node outside any skin;
/// - `<scene>.scn.xml` per scene (joints of skins are left out).
/// Samplers are evaluated exactly (STEP, LINEAR with slerp, CUBICSPLINE) at the frame rate.
/// Only buffers in the GLB, in data URIs or in files of the asset's own directory are read;
/// images are never read. Morph targets and materials are ignored with a warning each.
class QUARVO_INTERCHANGE_API TGltfImporter
{
public:
    /// Largest input (and external buffer) read: 1 GiB.
    static constexpr std::uint64_t MaxInputSize = std::uint64_t(1) << 30;

    explicit TGltfImporter(TWarningHandler warning = {}, int frameRate = 30);

    /// Reads and converts `path`; every file is built in memory. Throws TInterchangeError.
    std::vector<TImportedFile> Import(const std::string& path) const;

    /// Converts an asset held in memory; `name` stands for its file in messages. Only
    /// embedded buffers (GLB chunk, data URIs) are read.
    std::vector<TImportedFile> ImportBytes(const std::string& bytes, const std::string& name) const;

    /// Writes `files` into `directory` (created if missing). Unless `force`, refuses (before
    /// writing anything) when one of them exists already.
    static void WriteFiles(const std::string& directory, const std::vector<TImportedFile>& files,
                           bool force);

private:
    TWarningHandler m_Warning;
    int m_FrameRate;
};

/// The skeleton XML document of `bones` and `posture`, in the form the skeleton loader reads;
/// rotations are written as the angles about x, y and z of R = Rz Ry Rx.
QUARVO_INTERCHANGE_API std::string
WriteSkeletonXml(const std::vector<Resource::TSkeleton::TBone>& bones,
                 const std::vector<Math::TSrtTransform>& posture);

/// `name` made usable as a file name: no separators, control characters or "..", never empty
/// (`fallback` then).
QUARVO_INTERCHANGE_API std::string SafeFileName(const std::string& name,
                                                const std::string& fallback);

} // namespace Interchange
} // namespace Quarvo

#endif
