#ifndef QUARVO_RESOURCE_RESOURCES_TYPEDRESOURCEMANAGER_H
#define QUARVO_RESOURCE_RESOURCES_TYPEDRESOURCEMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// The resource manager of one kind: what every kind's manager shares. `TKind` is the resource
/// class it creates; `TRecognition` tells the kind's files by name: a class whose
/// `GetSingleton()` offers `IsFileSupported(const std::string&)` and `GetSupportedExtensions()`
/// (a loader registry, or the terrain's extension list). Each kind's manager derives from its
/// instantiation, takes over its constructors and adds the lookup named after the kind
/// (`GetSkeleton`, `GetTerrain`, ...). The library instantiates it for its five kinds.
template <class TKind, class TRecognition>
class QUARVO_API TTypedResourceManager : public TResourceManager
{
public:
    /// A manager without file system or cache strategy; both must be set before use.
    TTypedResourceManager();
    /// A manager over `fileSystem` with a TDummyStrategy.
    explicit TTypedResourceManager(const TSharedPtr<TFileSystem>& fileSystem);
    /// A manager over `fileSystem` with `cacheStrategy`.
    TTypedResourceManager(const TSharedPtr<TFileSystem>& fileSystem,
                          const TSharedPtr<TCacheStrategy>& cacheStrategy);

    /// Whether the kind's recognition accepts a file of this name: its identifier's text as
    /// built, so the suffix compares case-sensitively.
    static bool IsFileSupported(const TFileID& id);

    /// The extensions of the kind's files, in the order its recognition lists them.
    static const std::vector<std::string>& GetSupportedExtensions();

protected:
    ~TTypedResourceManager() override;

    /// The lookup of the kind: null when `id` is not a file of the kind; else the resource
    /// registered under `id`, or a new `TKind(manager, id)` registered now (null when a resource
    /// of another kind is registered under it). Throws TResourceNotFoundException when a new one
    /// is needed and the file does not exist. `manager` is this object as the kind's own
    /// manager class, the type the kind's constructor takes.
    template <class TManager>
    TSharedPtr<TKind> GetTypedResource(TManager* manager, const TFileID& id)
    {
        if (!IsFileSupported(id))
        {
            return TSharedPtr<TKind>();
        }
        return GetOrAddResource<TKind>(manager, id);
    }
};

template <class TKind, class TRecognition>
TTypedResourceManager<TKind, TRecognition>::TTypedResourceManager() = default;

template <class TKind, class TRecognition>
TTypedResourceManager<TKind, TRecognition>::TTypedResourceManager(
    const TSharedPtr<TFileSystem>& fileSystem)
    : TResourceManager(fileSystem)
{
}

template <class TKind, class TRecognition>
TTypedResourceManager<TKind, TRecognition>::TTypedResourceManager(
    const TSharedPtr<TFileSystem>& fileSystem, const TSharedPtr<TCacheStrategy>& cacheStrategy)
    : TResourceManager(fileSystem, cacheStrategy)
{
}

template <class TKind, class TRecognition>
TTypedResourceManager<TKind, TRecognition>::~TTypedResourceManager() = default;

template <class TKind, class TRecognition>
bool TTypedResourceManager<TKind, TRecognition>::IsFileSupported(const TFileID& id)
{
    return TRecognition::GetSingleton().IsFileSupported(id.str());
}

template <class TKind, class TRecognition>
const std::vector<std::string>& TTypedResourceManager<TKind, TRecognition>::GetSupportedExtensions()
{
    return TRecognition::GetSingleton().GetSupportedExtensions();
}

} // namespace Resource
} // namespace Quarvo

#endif
