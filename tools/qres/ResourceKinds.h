#ifndef QUARVO_TOOLS_QRES_RESOURCEKINDS_H
#define QUARVO_TOOLS_QRES_RESOURCEKINDS_H

#include <Quarvo/Resource.h>

#include <array>

namespace Quarvo
{
namespace Qres
{

/// The resource kinds the tool knows, each read through its own typed manager.
enum class EResourceKind
{
    None,
    Skeleton,
    Scene,
    GeneralAnimation,
    SkeletalAnimation,
    Terrain
};

/// Every kind but None, in the order reports list them.
constexpr std::array<EResourceKind, 5> kResourceKinds = {
    EResourceKind::Skeleton, EResourceKind::Scene, EResourceKind::GeneralAnimation,
    EResourceKind::SkeletalAnimation, EResourceKind::Terrain};

/// The kind whose registered loaders read a file of this name, or None.
EResourceKind GetResourceKind(const Resource::TFileID& id);

/// The kind's name in reports and JSON documents: "skeleton", "scene", "general-animation",
/// "skeletal-animation", "terrain" ("unsupported" for None).
const char* GetKindName(EResourceKind kind);

/// One typed manager per kind, all over the same file system and cache strategy.
struct TManagers
{
    System::TSharedPtr<Resource::TSkeletonManager> skeletons;
    System::TSharedPtr<Resource::TSceneManager> scenes;
    System::TSharedPtr<Resource::TGeneralAnimationManager> generalAnimations;
    System::TSharedPtr<Resource::TSkeletalAnimationManager> skeletalAnimations;
    System::TSharedPtr<Resource::TTerrainManager> terrains;
};

/// The five managers over `fileSystem`, sharing `cacheStrategy`.
TManagers CreateManagers(const System::TSharedPtr<Resource::TFileSystem>& fileSystem,
                         const System::TSharedPtr<Resource::TCacheStrategy>& cacheStrategy);

/// The resource of `id` from the manager of `kind` (not loaded yet); null for None. Throws
/// TResourceNotFoundException when the file does not exist.
System::TSharedPtr<Resource::TResource> GetResource(TManagers& managers, EResourceKind kind,
                                                    const Resource::TFileID& id);

/// Silences the library's log while it lives. The commands report every failure with its
/// message themselves; the log's re-throw traces would repeat each one on standard error.
class TQuietLibraryLog
{
public:
    TQuietLibraryLog() : m_Previous(System::GetDefaultLogger().SetSink(nullptr)) {}
    ~TQuietLibraryLog() { System::GetDefaultLogger().SetSink(m_Previous); }
    TQuietLibraryLog(const TQuietLibraryLog&) = delete;
    TQuietLibraryLog& operator=(const TQuietLibraryLog&) = delete;

private:
    std::streambuf* m_Previous;
};

} // namespace Qres
} // namespace Quarvo

#endif
