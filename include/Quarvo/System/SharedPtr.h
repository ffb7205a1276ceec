/*
 * Holds a reference-counted TSharedObject and compares and hashes such holders by address. Each
 * holder adds one to the object's own count when it takes the object and subtracts one when it
 * lets go. The object deletes itself at zero. The count lives in the object, so every holder of
 * one object shares a single count, however each got the raw pointer. Moves hand the reference
 * over without changing the count.
 */
#ifndef QUARVO_SYSTEM_SHAREDPTR_H
#define QUARVO_SYSTEM_SHAREDPTR_H

#include <Quarvo/System/SharedObject.h>

#include <cstddef>
#include <functional>
#include <type_traits>

namespace Quarvo
{
namespace System
{

/// Intrusive reference-counting pointer to a TSharedObject. Null by default; every copy adds one
/// to the object's count and every release subtracts one.
template <class T>
class TSharedPtr
{
public:
    TSharedPtr() = default;
    TSharedPtr(std::nullptr_t) {}
    // Adds a reference: an object just created goes from 0 to 1, and wrapping the same raw pointer
    // again joins that count.
    explicit TSharedPtr(T* object) : m_Object(object) { Acquire(); }
    TSharedPtr(const TSharedPtr& other) : m_Object(other.m_Object) { Acquire(); }
    // Takes over the source's reference, so the count stays as it is and the source is left null.
    TSharedPtr(TSharedPtr&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }

    // Enabled only when U* converts to T*, such as a derived class's pointer into a base pointer;
    // both share the object's one count.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TSharedPtr(const TSharedPtr<U>& other) : m_Object(other.Get())
    {
        Acquire();
    }

    ~TSharedPtr() { Release(); }

    TSharedPtr& operator=(T* object)
    {
        Reset(object);
        return *this;
    }
    TSharedPtr& operator=(const TSharedPtr& other)
    {
        if (this != &other)
        {
            Reset(other.m_Object);
        }
        return *this;
    }
    TSharedPtr& operator=(TSharedPtr&& other) noexcept
    {
        if (this != &other)
        {
            // The old object is released only after this pointer holds the new one, and the moved
            // object's count is untouched.
            T* old = m_Object;
            m_Object = other.m_Object;
            other.m_Object = nullptr;
            ReleaseObject(old);
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TSharedPtr& operator=(const TSharedPtr<U>& other)
    {
        Reset(other.Get());
        return *this;
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    bool operator!() const { return m_Object == nullptr; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    // Holds `object` in place of the current one. The new object is acquired before the old one
    // is released, so assigning a pointer that the old object alone keeps alive is safe.
    void Reset(T* object)
    {
        // Already holding this object: nothing changes, and the count is not raised and lowered
        // again.
        if (object == m_Object)
        {
            return;
        }
        T* old = m_Object;
        m_Object = object;
        Acquire();
        ReleaseObject(old);
    }

    void Acquire()
    {
        if (m_Object != nullptr)
        {
            // The cast to const TSharedObject* reaches the private, const counting methods for any
            // T, const types included.
            static_cast<const TSharedObject*>(m_Object)->AddReference();
        }
    }
    void Release()
    {
        ReleaseObject(m_Object);
        m_Object = nullptr;
    }
    static void ReleaseObject(T* object)
    {
        if (object != nullptr)
        {
            static_cast<const TSharedObject*>(object)->ReleaseReference();
        }
    }

    T* m_Object = nullptr;
};

template <class T, class U>
bool operator==(const TSharedPtr<T>& a, const TSharedPtr<U>& b)
{
    return a.Get() == b.Get();
}
template <class T, class U>
bool operator!=(const TSharedPtr<T>& a, const TSharedPtr<U>& b)
{
    return a.Get() != b.Get();
}
template <class T, class U>
bool operator<(const TSharedPtr<T>& a, const TSharedPtr<U>& b)
{
    // std::less over const void* gives a total order even between unrelated objects, where a plain
    // < gives none, so holders can key ordered containers.
    return std::less<const void*>()(a.Get(), b.Get());
}
template <class T>
bool operator==(const TSharedPtr<T>& a, std::nullptr_t)
{
    return a.Get() == nullptr;
}
template <class T>
bool operator==(std::nullptr_t, const TSharedPtr<T>& a)
{
    return a.Get() == nullptr;
}
template <class T>
bool operator!=(const TSharedPtr<T>& a, std::nullptr_t)
{
    return a.Get() != nullptr;
}
template <class T>
bool operator!=(std::nullptr_t, const TSharedPtr<T>& a)
{
    return a.Get() != nullptr;
}

} // namespace System
} // namespace Quarvo

template <class T>
struct std::hash<Quarvo::System::TSharedPtr<T>>
{
    std::size_t operator()(const Quarvo::System::TSharedPtr<T>& p) const noexcept
    {
        // Hashes the address alone, matching operator==, which compares addresses.
        return std::hash<T*>()(p.Get());
    }
};

#endif
