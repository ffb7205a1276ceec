#ifndef QUARVO_SRC_FILESYSTEM_ATOMICFILESTREAM_H
#define QUARVO_SRC_FILESYSTEM_ATOMICFILESTREAM_H

#include <cstddef>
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
/// The name is "<target>.tmp<process id>-<number>". Temporaries of the same target left by
/// processes that are gone (killed in the middle of a save) are removed first.
std::string CreateTemporaryBeside(const std::string& target);

/// Whether `name` is "<target name>.tmp<process id>-<number>"; `targetLength` receives the
/// length of the target's name and `owner` the process id.
bool ParseTemporaryName(const std::string& name, std::size_t& targetLength, long& owner);

} // namespace Detail

/// An output file stream that writes to a temporary file beside its target and renames it over
/// the target when destroyed, provided that the stream is good and the destruction is not part
/// of stack unwinding. Otherwise the temporary is removed and the target stays as it was.
///
/// A save of several files that belong together closes each one's temporary first and commits
/// them only when all of them are whole.
class TAtomicFileStream : public std::ostream
{
public:
    /// Creates the temporary file; IsOpen() tells whether that worked.
    TAtomicFileStream(const std::string& target, bool binary);
    ~TAtomicFileStream() override;

    TAtomicFileStream(const TAtomicFileStream&) = delete;
    TAtomicFileStream& operator=(const TAtomicFileStream&) = delete;

    bool IsOpen() const { return m_Buffer.is_open(); }

    /// Flushes and closes the temporary file without replacing the target. True when every byte
    /// written reached it; otherwise the stream is failed. Later writes fail.
    bool CloseTemporary();
    /// Closes the temporary file and renames it over the target. False when the stream failed or
    /// the rename did not happen; the temporary is then removed and the target left as it was.
    /// After a commit, successful or not, destruction does nothing more.
    bool Commit();

private:
    void Discard();

    std::filebuf m_Buffer;
    std::string m_Target;
    std::string m_Temporary;
    int m_UncaughtExceptions;
};

} // namespace Resource
} // namespace Quarvo

#endif
