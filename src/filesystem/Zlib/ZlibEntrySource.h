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

/// An entry opened for reading: its uncompressed size, and the reader of its own that the
/// archive keeps positioned on it, so that readers of one archive never disturb each other.
struct TZlibOpenedEntry
{
    std::int64_t size = 0;
    /// The archive's handle on this entry (opaque to the stream buffers); null once closed.
    void* reader = nullptr;
    /// Whether the entry's data is open on the reader, to be decompressed.
    bool open = false;
};

/// The archive as the stream buffers of its entries see it.
///
/// Every reading buffer gets an entry of its own, positioned where it reads, so that buffers
/// reading in turn each continue where they were. The archive writes one entry at a time, for
/// one writer.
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

    /// Opens entry `name` for reading, which counts as one more open reader until CloseReader.
    /// Throws std::runtime_error: name + " does not exist", name + " get size error",
    /// name + " file open error"; then nothing is open.
    virtual TZlibOpenedEntry OpenEntry(const std::string& name) = 0;
    /// Opens the data of `entry` again from its start (after ReleaseEntry); false when it cannot.
    virtual bool RewindEntry(TZlibOpenedEntry& entry) = 0;
    /// Decompresses up to `count` bytes of `entry` into `destination`: the count read, 0 at its
    /// end, negative on failure.
    virtual int ReadEntry(TZlibOpenedEntry& entry, char* destination, unsigned int count) = 0;
    /// Closes the data of `entry` when it is open; false when it failed its checksum.
    virtual bool ReleaseEntry(TZlibOpenedEntry& entry) = 0;
    /// Closes the reader of `entry` for good, released or not: one open reader fewer.
    virtual void CloseReader(TZlibOpenedEntry& entry) = 0;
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
