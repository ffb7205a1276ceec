#ifndef QUARVO_TESTS_TESTSUPPORT_CAPTUREDLOG_H
#define QUARVO_TESTS_TESTSUPPORT_CAPTUREDLOG_H

#include <Quarvo/System/Logger.h>

#include <sstream>
#include <string>

namespace Quarvo
{
namespace Testing
{

/// Collects what the library logs while the object lives, instead of letting it reach standard
/// error, and puts the previous sink back afterwards.
class TCapturedLog
{
public:
    TCapturedLog() : m_Previous(System::GetDefaultLogger().SetSink(m_Text.rdbuf())) {}
    ~TCapturedLog() { System::GetDefaultLogger().SetSink(m_Previous); }
    TCapturedLog(const TCapturedLog&) = delete;
    TCapturedLog& operator=(const TCapturedLog&) = delete;

    /// Everything logged so far.
    std::string Text() const { return m_Text.str(); }

private:
    std::ostringstream m_Text;
    std::streambuf* m_Previous;
};

} // namespace Testing
} // namespace Quarvo

#endif
