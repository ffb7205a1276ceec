#ifndef QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBSTREAMBUFFER_H
#define QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBSTREAMBUFFER_H

#include "filesystem/Zlib/ZlibEntrySource.h"

#include <cstdint>
#include <ios>
#include <streambuf>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

/// Moves the bytes of one zip entry between a 512-byte buffer and the archive: reads and
/// decompresses an entry (mode std::ios_base::in), or deflates a new one
/// (std::ios_base::out); std::ios_base::binary keeps carriage returns when reading, which text
/// mode drops.
///
/// Several reading buffers may be open on one archive, each on an entry reader of its own: reading
/// in turn, each continues where it was without decompressing anything again. Reads of 512 bytes
/// or more go straight into the caller's memory.
///
/// Positions count the entry's uncompressed bytes, as in every standard stream buffer: a seek
/// from the end counts from one past the last byte, so seeking 0 from the end gives the entry's
/// size, where reading meets the end of the entry; seeking beyond the size fails. A seek only
/// records its target, and the next read decompresses up to it: seeking to the end and back, as
/// measuring the entry does, decompresses nothing. Writing buffers cannot seek. Archive errors
/// are thrown as std::runtime_error; a failure to reach a sought position is thrown by the read
/// that needs it ("seekpos error for " + name).
class TZlibStreamBuffer : public std::streambuf
{
public:
    /// A closed buffer.
    TZlibStreamBuffer();
    /// A buffer opened with Open(source, name, mode).
    TZlibStreamBuffer(TZlibEntrySource* source, const std::string& name,
                      std::ios_base::openmode mode);
    /// Closes the buffer as Close() does; failures are logged as warnings.
    ~TZlibStreamBuffer() override;

    TZlibStreamBuffer(const TZlibStreamBuffer&) = delete;
    TZlibStreamBuffer& operator=(const TZlibStreamBuffer&) = delete;

    /// Opens entry `name` of `source` for reading or writing. Returns null without an exception
    /// when the buffer is already open or the mode is unusable (ate, app, trunc, both in and out,
    /// or neither). Throws std::runtime_error on archive errors: name + " does not exist",
    /// name + " get size error", name + " file open error", name + " new file open error", or
    /// the source file's refusal to switch direction.
    TZlibStreamBuffer* Open(TZlibEntrySource* source, const std::string& name,
                            std::ios_base::openmode mode);
    /// Closes the entry (a written entry is kept) and detaches the buffer. Returns null when the
    /// buffer was not open. Throws std::runtime_error (name + " file close error") when the entry
    /// cannot be closed or failed its checksum; the buffer is detached all the same.
    TZlibStreamBuffer* Close();
    /// Closes like Close(), except that a written entry is dropped: the archive keeps the entry
    /// of that name that it held before, if any.
    TZlibStreamBuffer* Discard();

    bool IsOpen() const { return m_Source != nullptr; }
    /// The entry name given to Open.
    const std::string& GetName() const { return m_Name; }
    /// The uncompressed size of the entry being read; 0 when writing.
    std::int64_t GetSize() const { return m_Entry.size; }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    std::streamsize xsgetn(char_type* s, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir way,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int sync() override;

private:
    static constexpr int kBufferSize = 512;

    bool IsReading() const { return (m_Mode & std::ios_base::in) != 0; }
    bool IsText() const { return (m_Mode & std::ios_base::binary) == 0; }
    TZlibStreamBuffer* CloseEntry(bool keep);
    /// Reopens the entry and skips to `position`; false when the archive fails.
    bool Reopen(std::int64_t position);
    /// Decompresses and drops the entry's bytes up to `position`; false when it ends before.
    bool SkipTo(std::int64_t position);
    /// Reads up to `count` decompressed bytes into `destination`; 0 at the end of the entry.
    /// The entry's size is checked at its end, its checksum when its last byte is read: the
    /// read that would deliver it throws instead when the checksum differs.
    unsigned int ReadEntry(char* destination, unsigned int count);
    /// Marks the entry read to its end and closes it; throws when its checksum differs.
    void Finish();
    /// Fills the get area; false at the end of the entry.
    bool FillBuffer();
    /// Drops carriage returns from `count` bytes at `data` and returns how many remain.
    static unsigned int DropCarriageReturns(char* data, unsigned int count);
    /// The entry position of the next byte to be read.
    std::int64_t GetNextPosition() const;
    pos_type SeekTo(std::int64_t position);
    /// Moves the entry to the position that a seek recorded; false when that is the end of the
    /// entry, which needs no reading.
    bool Settle();
    /// Writes the put area out; the count written, or -1 on failure.
    int Flush();
    void Fail(const std::string& error);

    TZlibEntrySource* m_Source = nullptr;
    std::string m_Name;
    std::ios_base::openmode m_Mode{};
    // The entry being read: its size and the archive's reader on it.
    TZlibOpenedEntry m_Entry;
    // Entry position just after the bytes last read into the buffer.
    std::int64_t m_SavedPosition = 0;
    // Entry position of the first byte of the get area.
    std::int64_t m_ChunkStart = 0;
    // The position a seek asked for, reached at the next read; -1 when the next byte is the get
    // area's.
    std::int64_t m_Target = -1;
    // The entry has been read to its end and closed.
    bool m_Finished = false;
    // A read error; every later read reports it again.
    std::string m_Error;
    char m_Buffer[kBufferSize];
    // In text mode, the chunk as read, before its carriage returns were dropped: positions
    // inside the get area are mapped through it.
    char m_RawChunk[kBufferSize];
};

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo

#endif
