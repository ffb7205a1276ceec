#ifndef QUARVO_SRC_FILESYSTEM_ATOMICFILESTREAM_H
#define QUARVO_SRC_FILESYSTEM_ATOMICFILESTREAM_H

#include <fstream>
#include <ostream>
#include <string>

namespace Quarvo
{
namespace Resource
{

/// An output file stream that writes to a temporary file beside its target and renames it over
/// the target when destroyed, provided that the stream is good and the destruction is not part
/// of stack unwinding. Otherwise the temporary is removed and the target stays as it was.
class TAtomicFileStream : public std::ostream
{
public:
    /// Creates the temporary file; IsOpen() tells whether that worked.
    TAtomicFileStream(const std::string& target, bool binary);
    ~TAtomicFileStream() override;

    TAtomicFileStream(const TAtomicFileStream&) = delete;
    TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

    bool IsOpen() const { return m_Buffer.is_open(); }

private:
    std::filebuf m_Buffer;
    std::string m_Target;
    std::string m_Temporary;
    int m_UncaughtExceptions;
};

} // namespace Resource
} // namespace Quarvo

#endif
