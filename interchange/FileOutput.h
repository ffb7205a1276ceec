#ifndef QUARVO_INTERCHANGE_FILEOUTPUT_H
#define QUARVO_INTERCHANGE_FILEOUTPUT_H

#include <cstdint>
#include <fstream>
#include <string>

namespace Quarvo
{
namespace Interchange
{

/// A file written from its start, which ends up holding exactly the bytes written, as if it had
/// been truncated when opened. An existing regular file is written over in place and cut to the
/// length written when closed: truncating it first would free its blocks, wait for the writeback
/// of its cached pages and allocate new blocks for the same bytes again.
class TFileOutput
{
public:
    explicit TFileOutput(std::string path);
    /// Cuts the file to what was written when Close was not reached (an exception).
    ~TFileOutput();
    TFileOutput(const TFileOutput&) = delete;
    TFileOutput& operator=(const TFileOutput&) = delete;

    std::ostream& Stream() { return m_Stream; }

    /// Closes the file; throws TInterchangeError "<path>: cannot be written" when opening,
    /// writing or closing failed.
    void Close();

private:
    /// Closes the stream and cuts an overwritten file to the bytes written; whether all went well.
    bool Finish();

    std::string m_Path;
    std::fstream m_Stream;
    /// The size of the file written over; 0 when it was created or truncated.
    std::uintmax_t m_OldSize = 0;
    bool m_Closed = false;
};

} // namespace Interchange
} // namespace Quarvo

#endif
