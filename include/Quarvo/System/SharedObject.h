#ifndef QUARVO_SYSTEM_SHAREDOBJECT_H
#define QUARVO_SYSTEM_SHAREDOBJECT_H

#include <Quarvo/Export.h>

#include <cstdint>

namespace Quarvo
{
namespace System
{

template <class T>
class TSharedPtr;

/// Base of every reference-counted object. The count starts at 0; only TSharedPtr changes it,
/// and the object deletes itself through its virtual destructor when the last pointer lets go.
class QUARVO_API TSharedObject
{
public:
    TSharedObject(const TSharedObject&) = delete;
    TSharedObject& operator=(const TSharedObject&) = delete;

    /// The number of TSharedPtr objects that currently hold this object.
    std::uint32_t GetRefCount() const { return m_RefCount; }

protected:
    TSharedObject() = default;
    virtual ~TSharedObject();

private:
    template <class T>
    friend class TSharedPtr;

    // Const so that pointers to const objects can share ownership too.
    void AddReference() const { ++m_RefCount; }
    void ReleaseReference() const
    {
        if (--m_RefCount == 0)
        {
            delete this;
        }
    }

    mutable std::uint32_t m_RefCount = 0;
};

} // namespace System
} // namespace Quarvo

#endif
