#include "filesystem/Zlib/ZlibStreamBuffer.h"

#include <Quarvo/System/Logger.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

namespace
{

// The largest read handed to the archive at once; its lengths are unsigned ints.
constexpr std::streamsize kLargestRead = 1 << 30;

} // namespace

TZlibStreamBuffer::TZlibStreamBuffer()
{
    setg(m_Buffer, m_Buffer, m_Buffer);
    setp(m_Buffer, m_Buffer);
}

TZlibStreamBuffer::TZlibStreamBuffer(TZlibEntrySource* source, const std::string& name,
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

TZlibStreamBuffer* TZlibStreamBuffer::Open(TZlibEntrySource* source, const std::string& name,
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

    const TZlibBusyLock busy(*source);
    m_Source = source;
    m_Name = name;
    m_Mode = mode;
    m_Entry = TZlibOpenedEntry();
    m_SavedPosition = 0;
    m_ChunkStart = 0;
    m_Target = -1;
    m_Finished = false;
    m_Error.clear();
    setg(m_Buffer, m_Buffer, m_Buffer);
    setp(m_Buffer, m_Buffer);
    try
    {
        if (writing)
        {
            source->BeginEntry(this, name);
            setp(m_Buffer, m_Buffer + kBufferSize - 1);
        }
        else
        {
            m_Entry = source->OpenEntry(name);
        }
    }
    catch (...)
    {
        m_Source = nullptr;
        throw;
    }
    return this;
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
    TZlibEntrySource* source = m_Source;
    std::string error;
    {
        const TZlibBusyLock busy(*source);
        if (IsReading())
        {
            if (!source->ReleaseEntry(m_Entry))
            {
                error = m_Name + " file close error";
            }
            source->CloseReader(m_Entry);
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

bool TZlibStreamBuffer::Reopen(std::int64_t position)
{
    if (!m_Source->RewindEntry(m_Entry))
    {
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
        if (m_Source->ReadEntry(m_Entry, scratch.data(), count) != static_cast<int>(count))
        {
            return false;
        }
        m_SavedPosition += count;
    }
    return true;
}

void TZlibStreamBuffer::Fail(const std::string& error)
{
    m_Error = error;
    m_Source->ReleaseEntry(m_Entry);
    throw std::runtime_error(error);
}

unsigned int TZlibStreamBuffer::ReadEntry(char* destination, unsigned int count)
{
    if (!m_Error.empty())
    {
        throw std::runtime_error(m_Error);
    }
    if (!Settle())
    {
        return 0;
    }
    if (m_Finished)
    {
        return 0;
    }
    const int read = m_Source->ReadEntry(m_Entry, destination, count);
    if (read < 0)
    {
        Fail(m_Name + " read error");
    }
    if (read > 0)
    {
        m_SavedPosition += read;
        // The bytes that complete the entry are delivered only once its checksum is known to
        // match: a reader that stops at the last byte, as the loaders do, never meets the end.
        if (m_SavedPosition == m_Entry.size)
        {
            Finish();
        }
        return static_cast<unsigned int>(read);
    }
    // The end: an entry shorter than its recorded size is corrupt.
    if (m_SavedPosition != m_Entry.size)
    {
        Fail(m_Name + " read error");
    }
    Finish();
    return 0;
}

void TZlibStreamBuffer::Finish()
{
    // The checksum is checked when the entry is closed, once every byte was read.
    m_Finished = true;
    if (!m_Source->ReleaseEntry(m_Entry))
    {
        m_Error = m_Name + " CRC error";
        throw std::runtime_error(m_Error);
    }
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
    const TZlibBusyLock busy(*m_Source);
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
        const TZlibBusyLock busy(*m_Source);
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
    const TZlibBusyLock busy(*m_Source);
    const std::int64_t current = GetNextPosition();
    if (way == std::ios_base::cur && offset == 0)
    {
        // Telling the position moves nothing and is valid at the end of the entry too.
        return pos_type(current);
    }
    // Every valid target lies within the entry's size of its origin; the check also keeps the
    // sums below from overflowing.
    if (offset > m_Entry.size || offset < -m_Entry.size)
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
        target += m_Entry.size;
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
    const TZlibBusyLock busy(*m_Source);
    return SeekTo(off_type(position));
}

TZlibStreamBuffer::pos_type TZlibStreamBuffer::SeekTo(std::int64_t position)
{
    if (position < 0 || position > m_Entry.size)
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
    if (m_Target == m_Entry.size)
    {
        // The end needs no byte of the entry: its size is in the archive's directory.
        return false;
    }
    const std::int64_t position = m_Target;
    m_Target = -1;
    const std::string error = "seekpos error for " + m_Name;
    if (position >= m_SavedPosition && m_Entry.open)
    {
        if (!SkipTo(position))
        {
            Fail(error);
        }
        m_ChunkStart = m_SavedPosition;
        setg(m_Buffer, m_Buffer, m_Buffer);
        return true;
    }
    // Backwards, or past an entry read to its end: decompress again from the start.
    if (!m_Source->ReleaseEntry(m_Entry))
    {
        Fail(error);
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
    const TZlibBusyLock busy(*m_Source);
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
    const TZlibBusyLock busy(*m_Source);
    return Flush() < 0 ? -1 : 0;
}

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo
