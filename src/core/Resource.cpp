/*
 * Holds a resource's load state, lock count, size and file dependencies, and reaches files through
 * its manager's file system. Loads, unloads, locks and resizes are reported to the manager's cache
 * strategy, which may unload the resource again. Locks keep it loaded; a writable resource holds
 * one extra lock. Saving under a new identifier first moves it in the manager's registry, then
 * writes.
 */
#include <Quarvo/Resource/core/Resource.h>

#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <stdexcept>

namespace Quarvo
{
namespace Resource
{

TResource::TResource() : m_ReadOnly(false), m_Size(0), m_Manager(nullptr), m_Modified(true) {}

// Created for a manager without an identifier: read-only and unmodified, unlike the default
// constructor.
TResource::TResource(TResourceManager* manager)
    : m_ReadOnly(true), m_Size(0), m_Manager(manager), m_Modified(false)
{
}

// A copy is a new, unsaved resource: it keeps the source's manager and size but not its
// identifier, and counts as modified until it is first saved.
TResource::TResource(const TResource& other)
    : TSharedObject(), m_ReadOnly(false), m_Size(other.m_Size), m_Manager(other.m_Manager),
      m_Modified(true)
{
}

// Throws TResourceNotFoundException when the file system lacks the file; without a manager or file
// system, a runtime_error instead.
TResource::TResource(TResourceManager* manager, const TFileID& id, unsigned int size)
    : m_ReadOnly(true), m_Size(size), m_Manager(manager), m_FileID(id), m_Modified(false)
{
    if (!RequireFileSystem().IsExists(id))
    {
        throw TResourceNotFoundException(id);
    }
}

// The existence check in the delegated constructor runs before the size is read.
TResource::TResource(TResourceManager* manager, const TFileID& id) : TResource(manager, id, 0)
{
    m_Size = RequireFileSystem().GetSize(id);
}

TResource::~TResource() = default;

TCacheStrategy* TResource::GetStrategy() const
{
    return m_Manager != nullptr ? m_Manager->GetCacheStrategy().Get() : nullptr;
}

TFileSystem& TResource::RequireFileSystem() const
{
    if (m_Manager == nullptr)
    {
        throw std::runtime_error("Resource '" + m_FileID.str() + "' has no resource manager");
    }
    TFileSystem* fileSystem = m_Manager->GetFileSystem().Get();
    if (fileSystem == nullptr)
    {
        throw std::runtime_error("The resource manager of '" + m_FileID.str() +
                                 "' has no file system");
    }
    return *fileSystem;
}

void TResource::Load()
{
    if (m_Loaded)
    {
        return;
    }
    // m_Loaded is set only after this, so a strategy enforcing a limit here sees this resource as
    // unloaded and skips it; a throwing LoadResource leaves it unloaded, and the next Load reports
    // again.
    if (TCacheStrategy* strategy = GetStrategy())
    {
        strategy->OnLoadResource(this);
    }
    // A load that failed half way may have recorded some.
    m_Dependencies.clear();
    LoadResource();
    m_Loaded = true;
}

void TResource::Unload()
{
    // A locked resource stays loaded; the strategy hears only of unloads that happen.
    if (!m_Loaded || m_LoadLockCount > 0)
    {
        return;
    }
    if (TCacheStrategy* strategy = GetStrategy())
    {
        strategy->OnUnloadResource(this);
    }
    UnloadResource();
    m_Loaded = false;
    m_Dependencies.clear();
}

// Only read-only resources take locks; the first lock loads, and each lock counts as a use for the
// strategy.
void TResource::LoadLock()
{
    if (!m_ReadOnly)
    {
        return;
    }
    if (m_LoadLockCount == 0)
    {
        Load();
    }
    if (TCacheStrategy* strategy = GetStrategy())
    {
        strategy->OnUseResource(this);
    }
    ++m_LoadLockCount;
}

// Reaching zero does not unload; the resource stays loaded until unloaded by a strategy or a
// caller.
void TResource::LoadUnlock()
{
    // An unlock without a matching lock is a caller error; it must not wrap the count around
    // and pin the resource for good.
    if (m_ReadOnly && m_LoadLockCount > 0)
    {
        --m_LoadLockCount;
    }
}

// Going writable adds a lock that pins the resource loaded; going read-only removes it: two locks
// become three, then two again.
void TResource::SetReadOnly(bool readOnly)
{
    if (readOnly == m_ReadOnly)
    {
        return;
    }
    if (readOnly)
    {
        if (m_LoadLockCount > 0)
        {
            --m_LoadLockCount;
        }
    }
    else
    {
        ++m_LoadLockCount;
    }
    m_ReadOnly = readOnly;
}

bool TResource::IsSavable() const
{
    return false;
}

void TResource::SaveAs(const TFileID& id)
{
    if (m_Manager == nullptr)
    {
        throw std::runtime_error("Resource '" + id.str() + "' has no resource manager to save it");
    }
    // The identifier changes first, so SaveResource writing through SaveFile reaches the new file.
    m_Manager->ChangeFileID(TSharedPtr<TResource>(this), id);
    SaveResource();
    m_Modified = false;
}

void TResource::Save(TResourceManager* manager, const TFileID& id)
{
    m_Manager = manager;
    SaveAs(id);
}

void TResource::Save(const TFileID& id)
{
    SaveAs(id);
}

// Writes to the current identifier without touching the manager's registry.
void TResource::Save()
{
    SaveResource();
    m_Modified = false;
}

void TResource::SaveResource()
{
    throw std::runtime_error("Resource not writable");
}

std::unique_ptr<std::istream> TResource::OpenFile(bool binary)
{
    return RequireFileSystem().Open(m_FileID, binary);
}

std::unique_ptr<std::ostream> TResource::SaveFile(bool binary)
{
    return RequireFileSystem().Save(m_FileID, binary);
}

unsigned int TResource::GetFileSize()
{
    return RequireFileSystem().GetSize(m_FileID);
}

void TResource::AddDependency(const TFileID& id)
{
    m_Dependencies.push_back(TDependency{id, RequireFileSystem().GetFileStatus(id)});
}

// Re-reads every dependency's status, so the manager's next lookup does not see the same change
// twice.
void TResource::RefreshDependencies()
{
    TFileSystem& fileSystem = RequireFileSystem();
    for (TDependency& dependency : m_Dependencies)
    {
        dependency.status = fileSystem.GetFileStatus(dependency.id);
    }
}

// The strategy gets the previous size and reads the new one through the resource.
void TResource::SetSize(unsigned int size)
{
    const unsigned int previousSize = m_Size;
    m_Size = size;
    if (TCacheStrategy* strategy = GetStrategy())
    {
        strategy->OnResizeResource(this, previousSize);
    }
}

} // namespace Resource
} // namespace Quarvo
