#ifndef QUARVO_SRC_FILESYSTEM_ATOMICFILESTREAM_H
#define QUARVO_SRC_FILESYSTEM_ATOMICFILESTREAM_H

#include <fstream>
#include <ostream>
#include <string>

namespace Quarvo
{
namespace Resource
{

namespace Detail
{

/// The file that replacing `target` must write: a symbolic link is followed, so that the file it
/// points to is updated instead of the link being replaced.
std::string ResolveTarget(const std::string& target);

/// Creates a new, empty file named after `target` in the same directory, with the target's
/// permissions (or those of a new file), and returns its name; the empty string on failure.
std::string CreateTemporaryBeside(const std::string& target);

} // namespace Detail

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
