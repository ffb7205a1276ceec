/*
 * Logs re-thrown exceptions as warnings naming the catch site; the second form adds the caught
 * exception's text on the line after, through the logger directly.
 */
#include "core/RethrowLog.h"

#include <Quarvo/System/Logger.h>

#include <ostream>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

void LogRethrow(const TCatchSite& site)
{
    System::GetDefaultLogger().LogWarning()
        << "Exception is catched and re-throwed at: " << site.unit << " " << site.line << std::endl;
}

void LogRethrow(const TCatchSite& site, const std::exception& caught)
{
    LogRethrow(site);
    System::GetDefaultLogger() << "  " << caught.what() << std::endl;
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo
