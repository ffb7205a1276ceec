#ifndef QUARVO_TOOLS_QRES_QUIETLIBRARYLOG_H
#define QUARVO_TOOLS_QRES_QUIETLIBRARYLOG_H

#include <Quarvo/System/Logger.h>

#include <streambuf>

namespace Quarvo
{
namespace Qres
{

/// Silences the library's log while it lives. The commands report every failure with its
/// message themselves; the log's re-throw traces would repeat each one on standard error.
class TQuietLibraryLog
{
public:
    TQuietLibraryLog() : m_Previous(System::GetDefaultLogger().SetSink(nullptr)) {}
    ~TQuietLibraryLog() { System::GetDefaultLogger().SetSink(m_Previous); }
    TQuietLibraryLog(const TQuietLibraryLog&) = delete;
    TQuietLibraryLog& operator=(const TQuietLibraryLog&) = delete;

private:
    std::streambuf* m_Previous;
};

} // namespace Qres
} // namespace Quarvo

#endif
