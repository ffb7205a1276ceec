#ifndef QUARVO_RESOURCE_CORE_LOADLOCK_H
#define QUARVO_RESOURCE_CORE_LOADLOCK_H

#include <Quarvo/System/SharedPtr.h>

#include <utility>

namespace Quarvo
{
namespace Resource
{

/// Holds a load lock on a resource for a scope: the constructor calls LoadLock (loading the
/// resource if needed; an exception from the load leaves nothing locked), the destructor calls
/// LoadUnlock, on every way out of the scope, exceptions included. Also keeps the resource alive.
///
///     const TLoadLock<TSkeleton> lock(skeletons->GetSkeleton("hero.skl.xml"));
///     for (const TSkeleton::TBone& bone : lock->GetBones()) { ... }
template <class T>
class TLoadLock
{
public:
    /// Locks `resource`, which must not be null.
    explicit TLoadLock(System::TSharedPtr<T> resource) : m_Resource(std::move(resource))
    {
        m_Resource->LoadLock();
    }
    ~TLoadLock()
    {
        if (m_Resource)
        {
            m_Resource->LoadUnlock();
        }
    }
    TLoadLock(const TLoadLock&) = delete;
    TLoadLock& operator=(const TLoadLock&) = delete;
    /// Takes the lock over from `other`, which then holds none.
    TLoadLock(TLoadLock&& other) noexcept : m_Resource(std::move(other.m_Resource))
    {
        other.m_Resource = nullptr;
    }
    TLoadLock& operator=(TLoadLock&&) = delete;

    T* operator->() const { return m_Resource.Get(); }
    T& operator*() const { return *m_Resource; }
    /// The locked resource.
    const System::TSharedPtr<T>& Get() const { return m_Resource; }

private:
    System::TSharedPtr<T> m_Resource;
};

} // namespace Resource
} // namespace Quarvo

#endif
