#include <Quarvo/Resource/core/ResourceManager.h>

#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/System/Logger.h>

#include <stdexcept>
#include <vector>

namespace Quarvo
{
namespace Resource
{

TResourceManager::TResourceManager() : m_Cursor(m_Registry.end()) {}

TResourceManager::TResourceManager(const TSharedPtr<TFileSystem>& fileSystem)
    : TResourceManager(fileSystem, TSharedPtr<TCacheStrategy>(new TDummyStrategy()))
{
}

TResourceManager::TResourceManager(const TSharedPtr<TFileSystem>& fileSystem,
                                   const TSharedPtr<TCacheStrategy>& cacheStrategy)
    : m_Cursor(m_Registry.end()), m_FileSystem(fileSystem), m_CacheStrategy(cacheStrategy)
{
}

TResourceManager::~TResourceManager()
{
    for (auto& entry : m_Registry)
    {
        // A destructor must not throw: a kind whose unload fails is logged and left as it is.
        try
        {
            entry.second.resource->Unload();
        }
        catch (const std::exception& e)
        {
            System::GetDefaultLogger().LogWarning()
                << "Cannot unload " << entry.first.str() << ": " << e.what() << std::endl;
        }
        catch (...)
        {
            System::GetDefaultLogger().LogWarning()
                << "Cannot unload " << entry.first.str() << std::endl;
        }
    }
    m_CacheStrategy = nullptr;
    m_FileSystem = nullptr;
    m_Registry.clear();
}

TFileStatus TResourceManager::QueryFileStatus(const TFileID& id) const
{
    if (!m_FileSystem)
    {
        throw std::runtime_error("The resource manager of '" + id.str() + "' has no file system");
    }
    return m_FileSystem->GetFileStatus(id);
}

bool TResourceManager::IsDependencyChanged(const TResource& resource) const
{
    for (const TResource::TDependency& dependency : resource.GetDependencies())
    {
        if (QueryFileStatus(dependency.id) != dependency.status)
        {
            return true;
        }
    }
    return false;
}

TSharedPtr<TResource> TResourceManager::GetResource(const TFileID& id)
{
    const auto entry = m_Registry.find(id);
    if (entry == m_Registry.end())
    {
        return TSharedPtr<TResource>();
    }
    TSharedPtr<TResource> resource = entry->second.resource;
    const TFileStatus status = QueryFileStatus(id);
    if (status != entry->second.status || IsDependencyChanged(*resource))
    {
        // A locked resource stays loaded, yet the new statuses are recorded all the same: the
        // caller holding the lock keeps the data it has.
        resource->Unload();
        m_FileSystem->Reset();
        entry->second.status = status;
        resource->RefreshDependencies();
    }
    return resource;
}

void TResourceManager::AddResource(const TSharedPtr<TResource>& resource)
{
    const TFileID& id = resource->GetFileID();
    // Only for identifiers not registered yet; a second resource under a taken identifier would
    // leave the strategy tracking one that the registry no longer holds.
    if (m_Registry.find(id) != m_Registry.end())
    {
        throw std::logic_error("Resource '" + id.str() + "' is already registered");
    }
    m_Registry.emplace(id, TRegistryEntry{resource, QueryFileStatus(id)});
    if (m_CacheStrategy)
    {
        m_CacheStrategy->OnAddResource(resource.Get());
    }
    ResetCursor();
}

void TResourceManager::EraseEntry(TRegistry::iterator entry)
{
    const TSharedPtr<TResource> resource = entry->second.resource;
    m_Registry.erase(entry);
    if (m_CacheStrategy)
    {
        m_CacheStrategy->OnRemoveResource(resource.Get());
    }
    ResetCursor();
}

void TResourceManager::RemoveResource(const TFileID& id)
{
    const auto entry = m_Registry.find(id);
    if (entry != m_Registry.end())
    {
        EraseEntry(entry);
    }
}

void TResourceManager::RemoveResource(const TSharedPtr<TResource>& resource)
{
    if (!resource)
    {
        return;
    }
    const auto entry = m_Registry.find(resource->GetFileID());
    if (entry != m_Registry.end() && entry->second.resource == resource)
    {
        EraseEntry(entry);
    }
}

void TResourceManager::ChangeFileID(TSharedPtr<TResource> resource, const TFileID& id)
{
    // A resource that was registered keeps the status recorded for its old file: the next lookup
    // compares it with the file just written and unloads if they differ.
    bool wasRegistered = false;
    TFileStatus status;
    const auto takeOwnEntry = [&](TRegistry::iterator entry)
    {
        if (entry == m_Registry.end() || entry->second.resource != resource)
        {
            return false;
        }
        wasRegistered = true;
        status = entry->second.status;
        m_Registry.erase(entry);
        return true;
    };
    takeOwnEntry(m_Registry.find(resource->GetFileID()));
    // Another resource under `id` leaves properly, so that the strategy never keeps tracking a
    // resource that the registry no longer holds.
    const auto taken = m_Registry.find(id);
    if (taken != m_Registry.end() && !takeOwnEntry(taken))
    {
        EraseEntry(taken);
    }
    if (!wasRegistered)
    {
        status = QueryFileStatus(id);
    }
    resource->SetFileID(id);
    m_Registry.emplace(id, TRegistryEntry{resource, status});
    ResetCursor();
}

unsigned int TResourceManager::GetResourceCount() const
{
    return static_cast<unsigned int>(m_Registry.size());
}

unsigned int TResourceManager::LoadAllResourceBegin()
{
    ResetCursor();
    return GetResourceCount();
}

TSharedPtr<TResource> TResourceManager::LoadNextResource()
{
    if (m_Cursor == m_Registry.end())
    {
        return TSharedPtr<TResource>();
    }
    TSharedPtr<TResource> resource = m_Cursor->second.resource;
    if (resource->IsReadOnly())
    {
        resource->Load();
    }
    ++m_Cursor;
    return resource;
}

TSharedPtr<TResource> TResourceManager::SkipNextResource()
{
    if (m_Cursor == m_Registry.end())
    {
        return TSharedPtr<TResource>();
    }
    TSharedPtr<TResource> resource = m_Cursor->second.resource;
    ++m_Cursor;
    return resource;
}

TSharedPtr<TResource> TResourceManager::GetNextResource()
{
    if (m_Cursor == m_Registry.end())
    {
        return TSharedPtr<TResource>();
    }
    return m_Cursor->second.resource;
}

void TResourceManager::LoadAllResourceEnd() {}

void TResourceManager::UnloadAllResource()
{
    for (auto& entry : m_Registry)
    {
        entry.second.resource->Unload();
    }
}

void TResourceManager::SetFileSystem(const TSharedPtr<TFileSystem>& fileSystem)
{
    m_FileSystem = fileSystem;
}

void TResourceManager::SetCacheStrategy(const TSharedPtr<TCacheStrategy>& cacheStrategy)
{
    if (!cacheStrategy)
    {
        throw std::invalid_argument("A resource manager needs a cache strategy");
    }
    // The outgoing strategy forgets every resource before the new one hears of them: a strategy
    // shared with other managers must not keep pointers to resources it no longer hears about.
    // With the same strategy this clears its records before they are made again.
    if (m_CacheStrategy)
    {
        for (auto& entry : m_Registry)
        {
            m_CacheStrategy->OnRemoveResource(entry.second.resource.Get());
        }
    }
    m_CacheStrategy = cacheStrategy;
    for (auto& entry : m_Registry)
    {
        m_CacheStrategy->OnAddResource(entry.second.resource.Get());
    }
}

} // namespace Resource
} // namespace Quarvo
