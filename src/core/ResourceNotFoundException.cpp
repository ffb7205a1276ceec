/*
 * Reports a missing resource by its identifier. The message is built on the first what() call; if
 * building it throws, a fixed text is returned and the next call tries again.
 */
#include <Quarvo/Resource/core/ResourceNotFoundException.h>

namespace Quarvo
{
namespace Resource
{

TResourceNotFoundException::TResourceNotFoundException(const TFileID& id) : m_FileID(id) {}

TResourceNotFoundException::TResourceNotFoundException(const TResourceNotFoundException& other) =
    default;

TResourceNotFoundException&
TResourceNotFoundException::operator=(const TResourceNotFoundException& other) = default;

TResourceNotFoundException::~TResourceNotFoundException() = default;

const char* TResourceNotFoundException::what() const noexcept
{
    if (m_Message.empty())
    {
        try
        {
            m_Message = "'" + m_FileID.str() + "' not found.";
        }
        catch (...)
        {
            return "resource not found";
        }
    }
    return m_Message.c_str();
}

} // namespace Resource
} // namespace Quarvo
