#ifndef QUARVO_RESOURCE_CORE_RESOURCE_H
#define QUARVO_RESOURCE_CORE_RESOURCE_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/FileStatus.h>
#include <Quarvo/System/SharedPtr.h>

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

namespace Quarvo
{
namespace Resource
{

using System::TSharedObject;
using System::TSharedPtr;

class TCacheStrategy;
class TFileSystem;
class TResourceManager;

/// Base of every resource kind. Carries the identifier, the owning manager (not kept alive by
/// the resource), the size the cache accounts for, and the load / lock / save protocol; a kind
/// implements LoadResource, UnloadResource, SaveResource, Clone and IsSavable.
///
/// A read-only resource (one built for a manager) loads on its first LoadLock and can be
/// unloaded once every lock is released. A writable resource holds one lock of its own.
class QUARVO_API TResource : public TSharedObject
{
public:
    TResource& operator=(const TResource&) = delete;

    /// Loads the data unless already loaded; the cache strategy hears of it first.
    void Load();
    /// Unloads the data unless not loaded or locked; the cache strategy hears of it first.
    void Unload();
    /// Read-only resources: loads at the first lock and counts a use. Writable: does nothing.
    virtual void LoadLock();
    /// Read-only resources: releases one lock; never unloads. Writable: does nothing.
    virtual void LoadUnlock();

    bool IsLoaded() const { return m_Loaded; }
    bool IsLoadLocking() const { return m_LoadLockCount > 0; }
    unsigned int GetLoadLockCount() const { return m_LoadLockCount; }

    bool IsReadOnly() const { return m_ReadOnly; }
    /// Making a read-only resource writable takes a load lock that making it read-only again
    /// gives back, so nothing unloads a resource while it is being edited.
    void SetReadOnly(bool readOnly);

    bool IsModified() const { return m_Modified; }
    /// Marks the data as changed since the last save.
    void Modify() { m_Modified = true; }

    const TFileID& GetFileID() const { return m_FileID; }
    /// Stores `id` only; the manager's registry is not told (see Save(id) and ChangeFileID).
    void SetFileID(const TFileID& id) { m_FileID = id; }

    unsigned int GetSize() const { return m_Size; }

    /// The word that belongs to the manager's cache strategy.
    unsigned int GetCacheData() const { return m_CacheData; }
    void SetCacheData(unsigned int value) { m_CacheData = value; }

    bool HasResourceManager() const { return m_Manager != nullptr; }
    TResourceManager* GetResourceManager() const { return m_Manager; }

    /// Whether SaveResource is implemented for this kind; the Save forms do not ask.
    virtual bool IsSavable() const;
    /// Sets `manager`, moves the registry entry to `id` and writes the resource.
    virtual void Save(TResourceManager* manager, const TFileID& id);
    /// Moves the registry entry to `id` and writes the resource there.
    virtual void Save(const TFileID& id);
    /// Writes the resource under its current identifier.
    virtual void Save();

    /// A new, unregistered, unloaded resource of the same kind with an empty identifier.
    virtual TSharedPtr<TResource> Clone() const = 0;

    /// A file other than the resource's own that its loaded data was read from, with the
    /// file's status as it was when the load read it.
    struct TDependency
    {
        TFileID id;
        TFileStatus status;
    };
    /// The files besides its own that the loaded data came from (a terrain's raw height file);
    /// empty while the resource is not loaded. Its manager unloads the resource when one of them
    /// changes, as when its own file does.
    const std::vector<TDependency>& GetDependencies() const { return m_Dependencies; }
    /// Takes the current status of every dependency as the one the data was read from; the
    /// manager calls it when a changed dependency could not unload a locked resource.
    void RefreshDependencies();

protected:
    TResource();
    explicit TResource(TResourceManager* manager);
    TResource(const TResource& other);
    /// Throws TResourceNotFoundException when the manager's file system lacks `id`.
    TResource(TResourceManager* manager, const TFileID& id, unsigned int size);
    /// As above, and takes the size from the file system.
    TResource(TResourceManager* manager, const TFileID& id);
    ~TResource() override;

    virtual void LoadResource() = 0;
    virtual void UnloadResource() = 0;
    /// Throws std::runtime_error("Resource not writable") unless a kind overrides it.
    virtual void SaveResource();

    /// The resource's file, opened for reading through the manager's file system.
    std::unique_ptr<std::istream> OpenFile(bool binary);
    /// The resource's file, opened for writing through the manager's file system.
    std::unique_ptr<std::ostream> SaveFile(bool binary);
    /// The size of the resource's file as the manager's file system reports it.
    unsigned int GetFileSize();
    /// Stores `size` and tells the cache strategy of the change.
    void SetSize(unsigned int size);
    /// Called by LoadResource before it reads file `id` of the manager's file system: records
    /// the file as a dependency with its status now, so that a change made while or after it is
    /// read makes the manager load the resource again.
    void AddDependency(const TFileID& id);

private:
    TFileSystem& RequireFileSystem() const;
    TCacheStrategy* GetStrategy() const;
    void SaveAs(const TFileID& id);

    bool m_ReadOnly;
    unsigned int m_Size;
    TResourceManager* m_Manager;
    TFileID m_FileID;
    unsigned int m_LoadLockCount = 0;
    unsigned int m_CacheData = 0;
    bool m_Loaded = false;
    bool m_Modified;
    std::vector<TDependency> m_Dependencies;
};

} // namespace Resource
} // namespace Quarvo

#endif
