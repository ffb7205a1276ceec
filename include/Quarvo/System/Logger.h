#ifndef QUARVO_SYSTEM_LOGGER_H
#define QUARVO_SYSTEM_LOGGER_H

#include <Quarvo/Export.h>

#include <ostream>
#include <streambuf>

namespace Quarvo
{
namespace System
{

/// The library's log: a narrow (UTF-8) output stream. Lines go to standard error unless a caller
/// redirects them with SetSink; callers end every line with std::endl.
class QUARVO_API TLogger : public std::ostream
{
public:
    TLogger();
    explicit TLogger(std::streambuf* sink);
    ~TLogger() override;

    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    /// Starts a warning and returns the stream to write it to.
    TLogger& LogWarning();

    /// Sends every later line to `sink`; a null sink discards them. Returns the previous sink.
    std::streambuf* SetSink(std::streambuf* sink);
    std::streambuf* GetSink() const { return rdbuf(); }
};

/// The process-wide logger that the library writes its warnings to.
QUARVO_API TLogger& GetDefaultLogger();

} // namespace System
} // namespace Quarvo

#endif
