#ifndef QUARVO_RESOURCE_CORE_RESOURCEMANAGER_H
#define QUARVO_RESOURCE_CORE_RESOURCEMANAGER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/System/SharedPtr.h>

#include <unordered_map>

namespace Quarvo
{
namespace Resource
{

/// Owns the resources of one kind: a registry from identifier to resource, the file system
/// that supplies their bytes and the cache strategy that decides what to unload. Each lookup of
/// a registered resource compares its file's status (TFileSystem::GetFileStatus: size,
/// modification time to the nanosecond, inode, an archive entry's checksum), and those of the
/// files its loaded data depends on, with the ones recorded, and unloads it when any changed, so
/// that the next load reads the new files. Typed managers derive from this class.
class QUARVO_API TResourceManager : public TSharedObject
{
public:
    TResourceManager(const TResourceManager&) = delete;
    TResourceManager& operator=(const TResourceManager&) = delete;

    /// The resource registered under `id` (case-insensitive), or null. Unloads it first, and
    /// resets the file system, when the status of its file or of one of its dependencies differs
    /// from the one recorded; a locked resource stays loaded, and the new statuses are recorded.
    TSharedPtr<TResource> GetResource(const TFileID& id);

    /// Drops the registry's reference to the resource under `id`; it is not unloaded.
    void RemoveResource(const TFileID& id);
    /// Drops the registry's reference to `resource`, if it is the one registered under its
    /// identifier.
    void RemoveResource(const TSharedPtr<TResource>& resource);

    /// Registers `resource` under `id` and gives it that identifier. A different resource
    /// registered under `id` is removed first, as RemoveResource does.
    void ChangeFileID(TSharedPtr<TResource> resource, const TFileID& id);

    unsigned int GetResourceCount() const;

    /// Starts the load-all iteration and returns the number of registered resources.
    unsigned int LoadAllResourceBegin();
    /// Loads the resource at the cursor (read-only ones only) and advances; null at the end.
    /// When loading throws, the cursor stays on that resource.
    TSharedPtr<TResource> LoadNextResource();
    /// The resource at the cursor, advancing without loading; null at the end.
    TSharedPtr<TResource> SkipNextResource();
    /// The resource at the cursor without moving; null at the end.
    TSharedPtr<TResource> GetNextResource();
    /// Ends the load-all iteration.
    void LoadAllResourceEnd();

    /// Unloads every registered resource that holds no load lock.
    void UnloadAllResource();

    TSharedPtr<TFileSystem> GetFileSystem() const { return m_FileSystem; }
    void SetFileSystem(const TSharedPtr<TFileSystem>& fileSystem);
    bool HasFileSystem() const { return static_cast<bool>(m_FileSystem); }

    TSharedPtr<TCacheStrategy> GetCacheStrategy() const { return m_CacheStrategy; }
    /// Replaces the cache strategy: the current strategy hears OnRemoveResource for every
    /// registered resource, then `cacheStrategy` hears OnAddResource for each. Given the current
    /// strategy, it thus drops its records of the resources and makes them afresh. Throws
    /// std::invalid_argument for a null strategy.
    void SetCacheStrategy(const TSharedPtr<TCacheStrategy>& cacheStrategy);
    bool HasCacheStrategy() const { return static_cast<bool>(m_CacheStrategy); }

protected:
    TResourceManager();
    /// Uses `fileSystem` and a TDummyStrategy.
    explicit TResourceManager(const TSharedPtr<TFileSystem>& fileSystem);
    TResourceManager(const TSharedPtr<TFileSystem>& fileSystem,
                     const TSharedPtr<TCacheStrategy>& cacheStrategy);
    ~TResourceManager() override;

    /// Registers a resource whose identifier is not registered yet.
    void AddResource(const TSharedPtr<TResource>& resource);

    /// The typed lookup of every kind's manager: the resource registered under `id`, or a new
    /// `TKind(manager, id)` registered now (its constructor throws TResourceNotFoundException
    /// for a missing file). Null when `id` holds a resource of another kind, which only a Save
    /// into this manager can register.
    template <class TKind, class TManager>
    TSharedPtr<TKind> GetOrAddResource(TManager* manager, const TFileID& id)
    {
        TSharedPtr<TResource> resource = GetResource(id);
        if (!resource)
        {
            resource = new TKind(manager, id);
            AddResource(resource);
        }
        return TSharedPtr<TKind>(dynamic_cast<TKind*>(resource.Get()));
    }

private:
    struct TFileIDEqual
    {
        bool operator()(const TFileID& a, const TFileID& b) const { return a == b; }
    };
    // A registered resource with its file's status as last recorded. Keeping the status beside
    // the resource makes a lookup one hash probe; the whole identifier is hashed, so a directory
    // of many files does not fall into one bucket.
    struct TRegistryEntry
    {
        TSharedPtr<TResource> resource;
        TFileStatus status;
    };
    using TRegistry = std::unordered_map<TFileID, TRegistryEntry, TFileIDFullHash, TFileIDEqual>;

    TFileStatus QueryFileStatus(const TFileID& id) const;
    bool IsDependencyChanged(const TResource& resource) const;
    void EraseEntry(TRegistry::iterator entry);
    void ResetCursor() { m_Cursor = m_Registry.begin(); }

    TRegistry m_Registry;
    TRegistry::iterator m_Cursor;
    TSharedPtr<TFileSystem> m_FileSystem;
    TSharedPtr<TCacheStrategy> m_CacheStrategy;
};

} // namespace Resource
} // namespace Quarvo

#endif
