#ifndef QUARVO_SRC_CORE_RETHROWLOG_H
#define QUARVO_SRC_CORE_RETHROWLOG_H

#include <exception>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// Where an exception was caught: the source unit, as its path below the source root, and
/// the line of the catch site.
struct TCatchSite
{
    const char* unit;
    int line;
};

/// Logs the warning that a caught exception is re-thrown or translated at `site`.
void LogRethrow(const TCatchSite& site);
/// As above, followed by the caught exception's text on a second line.
void LogRethrow(const TCatchSite& site, const std::exception& caught);

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

/// The catch site this macro appears at. Sources are compiled with their directory prefix
/// mapped away, so __FILE__ reads like "core/Resource.cpp".
#define QUARVO_CATCH_SITE (::Quarvo::Resource::Detail::TCatchSite{__FILE__, __LINE__})

#endif
