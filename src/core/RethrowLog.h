#ifndef QUARVO_SRC_CORE_RETHROWLOG_H
#define QUARVO_SRC_CORE_RETHROWLOG_H

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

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

/// How a translating catch site joins its context text and the caught exception's text.
enum class ECaughtText
{
    /// context + " (" + text + ")": a resource naming its file around its loader's failure.
    InParentheses,
    /// context + " : " + text: a loader naming what it was reading.
    AfterColon
};

/// The translating catch site: runs `body`; an exception that leaves it is logged as caught at
/// `site`, `cleanup` runs, and a std::runtime_error takes its place, saying `context` and, for a
/// std::exception, its text joined as `join` says. Any other exception (the parser's) gives
/// `context` alone.
template <class TBody, class TCleanup>
void RunTranslating(const TCatchSite& site, const std::string& context, ECaughtText join,
                    TBody&& body, TCleanup&& cleanup)
{
    try
    {
        body();
    }
    catch (const std::exception& caught)
    {
        LogRethrow(site, caught);
        cleanup();
        throw std::runtime_error(join == ECaughtText::InParentheses
                                     ? context + " (" + caught.what() + ")"
                                     : context + " : " + caught.what());
    }
    catch (...)
    {
        LogRethrow(site);
        cleanup();
        throw std::runtime_error(context);
    }
}

/// RunTranslating without a cleanup.
template <class TBody>
void RunTranslating(const TCatchSite& site, const std::string& context, ECaughtText join,
                    TBody&& body)
{
    RunTranslating(site, context, join, std::forward<TBody>(body), [] {});
}

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

/// The catch site this macro appears at. Sources are compiled with their directory prefix
/// mapped away, so __FILE__ reads like "core/Resource.cpp".
#define QUARVO_CATCH_SITE (::Quarvo::Resource::Detail::TCatchSite{__FILE__, __LINE__})

#endif
