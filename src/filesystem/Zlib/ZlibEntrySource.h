#ifndef QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBENTRYSOURCE_H
#define QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBENTRYSOURCE_H

#include <cstdint>
#include <ios>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

class TZlibStreamBuffer;

/// An entry opened for reading: its uncompressed size, and where its record sits in the
/// archive's directory, so that opening it again needs no search.
struct TZlibOpenedEntry
{
    std::int64_t size = 0;
    std::uint64_t directoryOffset = 0;
    std::uint64_t index = 0;
};

/// The archive as the stream buffers of its entries see it.
///
/// The archive reads one entry at a time: the buffer that holds that open entry is the current
/// reader, and a buffer that becomes current takes the entry from the previous one, which hears
/// of it through TZlibStreamBuffer::OnEntryTaken. The archive writes one entry at a time, for one
/// writer.
///
/// Every call but Lock and SetMode is made with the busy lock held.
class TZlibEntrySource
{
public:
    /// Takes the busy lock, waiting while another operation holds it. Not re-entrant.
    virtual void Lock() = 0;
    /// Releases the busy lock.
    virtual void Unlock() = 0;
    /// Switches the archive to the direction of `mode` (see TArchiveSourceFile::SetMode).
    virtual void SetMode(std::ios_base::openmode mode) = 0;

    /// Opens entry `name` for `reader`, which becomes the current reader and one more open
    /// reader. Throws std::runtime_error: name + " does not exist", name + " get size error",
    /// name + " file open error"; then `reader` is neither current nor open.
    virtual TZlibOpenedEntry OpenEntry(TZlibStreamBuffer* reader, const std::string& name) = 0;
    /// Opens `entry` again from its start for `reader`, which becomes the current reader; false
    /// when it cannot, and then no reader is current.
    virtual bool ReopenEntry(TZlibStreamBuffer* reader, const TZlibOpenedEntry& entry) = 0;
    virtual bool IsCurrentReader(const TZlibStreamBuffer* reader) const = 0;
    /// Decompresses up to `count` bytes of the open entry into `destination`: the count read, 0
    /// at its end, negative on failure.
    virtual int ReadEntry(char* destination, unsigned int count) = 0;
    /// Closes the open entry when `reader` holds it, which then no longer is current; false when
    /// the entry failed its checksum.
    virtual bool ReleaseEntry(const TZlibStreamBuffer* reader) = 0;
    /// A reader, no longer current, closes: one open reader fewer.
    virtual void DetachReader() = 0;
    /// A scratch block for skipping decompressed bytes.
    virtual std::vector<char>& GetScratch() = 0;

    /// Opens a new entry for `writer`; throws name + " new file open error" on failure.
    virtual void BeginEntry(TZlibStreamBuffer* writer, const std::string& name) = 0;
    /// Deflates `count` bytes into the open entry; false on failure.
    virtual bool WriteEntry(const char* data, unsigned int count) = 0;
    /// Closes the open entry, keeping it when `keep`; throws name + " file close error".
    virtual void EndEntry(bool keep) = 0;

protected:
    TZlibEntrySource() = default;
    ~TZlibEntrySource() = default;
    TZlibEntrySource(const TZlibEntrySource&) = default;
    TZlibEntrySource& operator=(const TZlibEntrySource&) = default;
};

/// Holds an archive's busy lock for one scope.
class TZlibBusyLock
{
public:
    explicit TZlibBusyLock(TZlibEntrySource& source) : m_Source(source) { m_Source.Lock(); }
    ~TZlibBusyLock() { m_Source.Unlock(); }
    TZlibBusyLock(const TZlibBusyLock&) = delete;
    TZlibBusyLock& operator=(const TZlibBusyLock&) = delete;

private:
    TZlibEntrySource& m_Source;
};

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo

#endif
