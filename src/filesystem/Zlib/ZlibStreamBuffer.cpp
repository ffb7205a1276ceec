#include <Quarvo/Resource/filesystem/Zlib/ZlibStreamBuffer.h>

#include <Quarvo/Resource/filesystem/Zlib/ZlibArchiveSourceFile.h>
#include <Quarvo/System/Logger.h>

#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

namespace
{

// The largest read handed to minizip at once; its lengths are unsigned ints.
constexpr std::streamsize kLargestRead = 1 << 30;

/// Holds an archive's busy lock for one scope.
class TBusy
{
public:
    explicit TBusy(TZlibArchiveSourceFile& source) : m_Source(source) { m_Source.Lock(); }
    ~TBusy() { m_Source.Unlock(); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TZlibArchiveSourceFile& m_Source;
};

} // namespace

TZlibStreamBuffer::TZlibStreamBuffer()
{
    setg(m_Buffer, m_Buffer, m_Buffer);
    setp(m_Buffer, m_Buffer);
}

TZlibStreamBuffer::TZlibStreamBuffer(TZlibArchiveSourceFile* source, const std::string& name,
                                     std::ios_base::openmode mode)
    : TZlibStreamBuffer()
{
    Open(source, name, mode);
}

TZlibStreamBuffer::~TZlibStreamBuffer()
{
    try
    {
        Close();
    }
    catch (const std::exception& e)
    {
        System::GetDefaultLogger().LogWarning() << e.what() << std::endl;
    }
}

bool TZlibStreamBuffer::IsCurrent() const
{
    return m_Source != nullptr && m_Source->GetCurrentBuffer() == this;
}

TZlibStreamBuffer* TZlibStreamBuffer::Open(TZlibArchiveSourceFile* source, const std::string& name,
                                           std::ios_base::openmode mode)
{
    constexpr std::ios_base::openmode kUnusable =
        std::ios_base::ate | std::ios_base::app | std::ios_base::trunc;
    const bool reading = (mode & std::ios_base::in) != 0;
    const bool writing = (mode & std::ios_base::out) != 0;
    if (m_Source != nullptr || source == nullptr || (mode & kUnusable) != 0 || reading == writing)
    {
        return nullptr;
    }
    source->SetMode(mode);

    const TBusy busy(*source);
    m_Source = source;
    m_Name = name;
    m_Mode = mode;
    m_Size = 0;
    m_SavedPosition = 0;
    m_ChunkStart = 0;
    m_Target = -1;
    m_Finished = false;
    m_ChecksumFailed = false;
    m_Error.clear();
    setg(m_Buffer, m_Buffer, m_Buffer);
    setp(m_Buffer, m_Buffer);
    try
    {
        if (writing)
        {
            source->BeginEntry(this, name);
            setp(m_Buffer, m_Buffer + kBufferSize - 1);
            return this;
        }
        source->OpenForReading();
        source->SetCurrentBuffer(this);
        if (!source->LocateEntry(name))
        {
            throw std::runtime_error(name + " does not exist");
        }
        unzFile unzip = source->m_Unzip;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        {
            throw std::runtime_error(name + " get size error");
        }
        // Without a password minizip would hand out the encrypted bytes.
        constexpr uLong kEncrypted = 1;
        unz64_file_pos position{};
        if ((info.flag & kEncrypted) != 0 || unzGetFilePos64(unzip, &position) != UNZ_OK ||
            unzOpenCurrentFile(unzip) != UNZ_OK)
        {
            throw std::runtime_error(name + " file open error");
        }
        m_Size = static_cast<std::int64_t>(std::min<std::uint64_t>(
            info.uncompressed_size, std::numeric_limits<std::int64_t>::max()));
        m_DirectoryOffset = position.pos_in_zip_directory;
        m_EntryIndex = position.num_of_file;
        source->AttachReader();
        return this;
    }
    catch (...)
    {
        if (source->m_CurrentBuffer == this)
        {
            source->m_CurrentBuffer = nullptr;
        }
        m_Source = nullptr;
        throw;
    }
}

TZlibStreamBuffer* TZlibStreamBuffer::Close()
{
    return CloseEntry(true);
}

TZlibStreamBuffer* TZlibStreamBuffer::Discard()
{
    return CloseEntry(false);
}

TZlibStreamBuffer* TZlibStreamBuffer::CloseEntry(bool keep)
{
    if (m_Source == nullptr)
    {
        return nullptr;
    }
    TZlibArchiveSourceFile* source = m_Source;
    std::string error;
    {
        const TBusy busy(*source);
        if (IsReading())
        {
            if (IsCurrent())
            {
                source->m_CurrentBuffer = nullptr;
                if (Suspend() == UNZ_CRCERROR)
                {
                    m_ChecksumFailed = true;
                }
            }
            if (m_ChecksumFailed)
            {
                error = m_Name + " file close error";
            }
            source->DetachReader();
        }
        else
        {
            const bool flushed = Flush() >= 0;
            try
            {
                source->EndEntry(keep && flushed);
            }
            catch (const std::runtime_error& e)
            {
                error = e.what();
            }
            if (keep && !flushed && error.empty())
            {
                error = m_Name + " file close error";
            }
        }
    }
    m_Source = nullptr;
    setg(m_Buffer, m_Buffer, m_Buffer);
    setp(m_Buffer, m_Buffer);
    if (!error.empty())
    {
        throw std::runtime_error(error);
    }
    return this;
}

int TZlibStreamBuffer::Suspend()
{
    if (m_Source == nullptr || !m_Source->IsReading() || m_Source->m_Unzip == nullptr)
    {
        return UNZ_OK;
    }
    // The saved position already is where the handle stands: every read advances both.
    return unzCloseCurrentFile(m_Source->m_Unzip);
}

bool TZlibStreamBuffer::Reopen(std::int64_t position)
{
    m_Source->SetCurrentBuffer(this);
    unzFile unzip = m_Source->m_Unzip;
    unz64_file_pos entry{m_DirectoryOffset, m_EntryIndex};
    if (unzip == nullptr || unzGoToFilePos64(unzip, &entry) != UNZ_OK ||
        unzOpenCurrentFile(unzip) != UNZ_OK)
    {
        m_Source->m_CurrentBuffer = nullptr;
        return false;
    }
    m_SavedPosition = 0;
    m_ChunkStart = 0;
    m_Finished = false;
    setg(m_Buffer, m_Buffer, m_Buffer);
    if (!SkipTo(position))
    {
        return false;
    }
    m_ChunkStart = m_SavedPosition;
    return true;
}

bool TZlibStreamBuffer::SkipTo(std::int64_t position)
{
    std::vector<char>& scratch = m_Source->GetScratch();
    const auto blockSize = static_cast<std::int64_t>(scratch.size());
    while (m_SavedPosition < position)
    {
        const auto count =
            static_cast<unsigned int>(std::min(position - m_SavedPosition, blockSize));
        if (unzReadCurrentFile(m_Source->m_Unzip, scratch.data(), count) != static_cast<int>(count))
        {
            return false;
        }
        m_SavedPosition += count;
    }
    return true;
}

void TZlibStreamBuffer::Reload(const char* error)
{
    if (!Reopen(m_SavedPosition))
    {
        Fail(error + m_Name);
    }
}

void TZlibStreamBuffer::Fail(const std::string& error)
{
    m_Error = error;
    if (IsCurrent())
    {
        m_Source->m_CurrentBuffer = nullptr;
        unzCloseCurrentFile(m_Source->m_Unzip);
    }
    throw std::runtime_error(error);
}

unsigned int TZlibStreamBuffer::ReadEntry(char* destination, unsigned int count)
{
    if (!m_Error.empty())
    {
        throw std::runtime_error(m_Error);
    }
    if (m_ChecksumFailed)
    {
        Fail(m_Name + " CRC error");
    }
    if (!Settle())
    {
        return 0;
    }
    if (m_Finished)
    {
        return 0;
    }
    if (!IsCurrent())
    {
        Reload("reload error for ");
    }
    const int read = unzReadCurrentFile(m_Source->m_Unzip, destination, count);
    if (read < 0)
    {
        Fail(m_Name + " read error");
    }
    if (read > 0)
    {
        m_SavedPosition += read;
        return static_cast<unsigned int>(read);
    }
    // The end: an entry shorter than its recorded size, or whose checksum differs, is corrupt.
    // minizip checks the checksum only when the entry is closed.
    if (m_SavedPosition != m_Size)
    {
        Fail(m_Name + " read error");
    }
    m_Source->m_CurrentBuffer = nullptr;
    m_Finished = true;
    if (unzCloseCurrentFile(m_Source->m_Unzip) == UNZ_CRCERROR)
    {
        m_Error = m_Name + " CRC error";
        throw std::runtime_error(m_Error);
    }
    return 0;
}

unsigned int TZlibStreamBuffer::DropCarriageReturns(char* data, unsigned int count)
{
    return static_cast<unsigned int>(std::remove(data, data + count, '\r') - data);
}

bool TZlibStreamBuffer::FillBuffer()
{
    // A chunk made only of carriage returns delivers nothing: the next one follows.
    for (;;)
    {
        const unsigned int read = ReadEntry(m_Buffer, kBufferSize);
        m_ChunkStart = m_SavedPosition - read;
        unsigned int delivered = read;
        if (read > 0 && IsText())
        {
            std::memcpy(m_RawChunk, m_Buffer, read);
            delivered = DropCarriageReturns(m_Buffer, read);
        }
        setg(m_Buffer, m_Buffer, m_Buffer + delivered);
        if (read == 0)
        {
            return false;
        }
        if (delivered > 0)
        {
            return true;
        }
    }
}

std::int64_t TZlibStreamBuffer::GetNextPosition() const
{
    if (m_Target >= 0)
    {
        return m_Target;
    }
    const auto consumed = static_cast<unsigned int>(gptr() - eback());
    if (!IsText() || consumed == 0)
    {
        return m_ChunkStart + consumed;
    }
    // Text mode delivers the chunk without its carriage returns: count them back in.
    unsigned int raw = 0;
    for (unsigned int delivered = 0; delivered < consumed; ++raw)
    {
        if (m_RawChunk[raw] != '\r')
        {
            ++delivered;
        }
    }
    return m_ChunkStart + raw;
}

TZlibStreamBuffer::int_type TZlibStreamBuffer::underflow()
{
    if (m_Source == nullptr || !IsReading())
    {
        return traits_type::eof();
    }
    if (gptr() < egptr())
    {
        return traits_type::to_int_type(*gptr());
    }
    const TBusy busy(*m_Source);
    if (!FillBuffer())
    {
        return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
}

std::streamsize TZlibStreamBuffer::xsgetn(char_type* s, std::streamsize count)
{
    if (m_Source == nullptr || !IsReading())
    {
        return 0;
    }
    std::streamsize done = 0;
    while (done < count)
    {
        const std::streamsize available = egptr() - gptr();
        if (available > 0)
        {
            const std::streamsize taken = std::min(available, count - done);
            std::memcpy(s + done, gptr(), static_cast<std::size_t>(taken));
            gbump(static_cast<int>(taken));
            done += taken;
            continue;
        }
        const TBusy busy(*m_Source);
        if (count - done < kBufferSize)
        {
            if (!FillBuffer())
            {
                break;
            }
            continue;
        }
        // A large read goes straight into the caller's memory, without the buffer's copy.
        const auto wanted = static_cast<unsigned int>(std::min(count - done, kLargestRead));
        const unsigned int read = ReadEntry(s + done, wanted);
        m_ChunkStart = m_SavedPosition;
        setg(m_Buffer, m_Buffer, m_Buffer);
        if (read == 0)
        {
            break;
        }
        done += IsText() ? DropCarriageReturns(s + done, read) : read;
    }
    return done;
}

TZlibStreamBuffer::pos_type TZlibStreamBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                       std::ios_base::openmode which)
{
    const pos_type invalid(off_type(-1));
    if (m_Source == nullptr || !IsReading() || (which & std::ios_base::in) == 0)
    {
        return invalid;
    }
    const TBusy busy(*m_Source);
    const std::int64_t current = GetNextPosition();
    if (way == std::ios_base::cur && offset == 0)
    {
        // Telling the position moves nothing and is valid at the end of the entry too.
        return pos_type(current);
    }
    // Every valid target lies within the entry's size of its origin; the check also keeps the
    // sums below from overflowing.
    if (offset > m_Size || offset < -m_Size)
    {
        return invalid;
    }
    std::int64_t target = offset;
    if (way == std::ios_base::cur)
    {
        target += current;
    }
    else if (way == std::ios_base::end)
    {
        target += m_Size;
    }
    return SeekTo(target);
}

TZlibStreamBuffer::pos_type TZlibStreamBuffer::seekpos(pos_type position,
                                                       std::ios_base::openmode which)
{
    if (m_Source == nullptr || !IsReading() || (which & std::ios_base::in) == 0)
    {
        return pos_type(off_type(-1));
    }
    const TBusy busy(*m_Source);
    return SeekTo(off_type(position));
}

TZlibStreamBuffer::pos_type TZlibStreamBuffer::SeekTo(std::int64_t position)
{
    if (position < 0 || position > m_Size)
    {
        return pos_type(off_type(-1));
    }
    if (!m_Error.empty())
    {
        throw std::runtime_error(m_Error);
    }
    if (position >= m_ChunkStart && position <= m_SavedPosition)
    {
        // Inside the bytes already buffered, or just after them, in either direction.
        const auto raw = static_cast<unsigned int>(position - m_ChunkStart);
        const auto delivered =
            IsText()
                ? raw - static_cast<unsigned int>(std::count(m_RawChunk, m_RawChunk + raw, '\r'))
                : raw;
        m_Target = -1;
        setg(eback(), eback() + delivered, egptr());
        return pos_type(position);
    }
    // Anywhere else the next read gets there: seeking alone, to the end for example, decompresses
    // nothing. The buffered chunk stays, so that coming back into it costs nothing either.
    m_Target = position;
    setg(eback(), egptr(), egptr());
    return pos_type(position);
}

bool TZlibStreamBuffer::Settle()
{
    if (m_Target < 0)
    {
        return true;
    }
    if (m_Target == m_Size)
    {
        // The end needs no byte of the entry: its size is in the archive's directory.
        return false;
    }
    const std::int64_t position = m_Target;
    m_Target = -1;
    const std::string error = "seekpos error for " + m_Name;
    if (position >= m_SavedPosition && IsCurrent())
    {
        if (!SkipTo(position))
        {
            Fail(error);
        }
        m_ChunkStart = m_SavedPosition;
        setg(m_Buffer, m_Buffer, m_Buffer);
        return true;
    }
    // Backwards, or a buffer that gave up its entry: decompress again from the start.
    if (IsCurrent())
    {
        m_Source->m_CurrentBuffer = nullptr;
        if (unzCloseCurrentFile(m_Source->m_Unzip) == UNZ_CRCERROR)
        {
            Fail(error);
        }
    }
    if (!Reopen(position))
    {
        Fail(error);
    }
    return true;
}

TZlibStreamBuffer::int_type TZlibStreamBuffer::overflow(int_type c)
{
    if (m_Source == nullptr || IsReading())
    {
        return traits_type::eof();
    }
    const TBusy busy(*m_Source);
    // After a failed flush the buffer may be full: it must not be written beyond.
    if (pptr() >= m_Buffer + kBufferSize && Flush() < 0)
    {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return Flush() < 0 ? traits_type::eof() : c;
}

int TZlibStreamBuffer::Flush()
{
    const auto count = static_cast<unsigned int>(pptr() - pbase());
    if (count == 0)
    {
        return 0;
    }
    if (!m_Source->WriteEntry(pbase(), count))
    {
        return -1;
    }
    setp(m_Buffer, m_Buffer + kBufferSize - 1);
    return static_cast<int>(count);
}

int TZlibStreamBuffer::sync()
{
    if (m_Source == nullptr || IsReading())
    {
        return 0;
    }
    const TBusy busy(*m_Source);
    return Flush() < 0 ? -1 : 0;
}

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo
