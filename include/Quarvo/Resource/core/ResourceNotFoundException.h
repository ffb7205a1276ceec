#ifndef QUARVO_RESOURCE_CORE_RESOURCENOTFOUNDEXCEPTION_H
#define QUARVO_RESOURCE_CORE_RESOURCENOTFOUNDEXCEPTION_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/core/FileID.h>

#include <exception>
#include <string>

namespace Quarvo
{
namespace Resource
{

/// Thrown when a resource is built for a file that does not exist.
class QUARVO_API TResourceNotFoundException : public std::exception
{
public:
    explicit TResourceNotFoundException(const TFileID& id);
    TResourceNotFoundException(const TResourceNotFoundException& other);
    TResourceNotFoundException& operator=(const TResourceNotFoundException& other);
    ~TResourceNotFoundException() override;

    /// The identifier that was not found.
    const TFileID& GetFileID() const { return m_FileID; }

    /// "'<identifier>' not found.", composed on first use.
    const char* what() const noexcept override;

private:
    TFileID m_FileID;
    mutable std::string m_Message;
};

} // namespace Resource
} // namespace Quarvo

#endif
