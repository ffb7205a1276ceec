#include "filesystem/Zlib/ZlibArchiveSourceFile.h"

#include <Quarvo/System/Logger.h>

#include "filesystem/AtomicFileStream.h"
#include "filesystem/Zlib/ZlibStreamBuffer.h"

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

namespace
{

constexpr std::size_t kScratchSize = std::size_t{64} * 1024;
constexpr std::uint64_t kZip64Limit = 0xffffffffu;
// General purpose flags that survive a raw copy: encryption (the data carries its header) and
// UTF-8 names. Compression level bits are set again from the level; sizes are written into the
// local header, so no data descriptor follows the data.
constexpr unsigned long kCopiedFlags = 0x0001u | 0x0800u;
constexpr unsigned long kEncrypted = 0x0001u;
constexpr unsigned long kDataDescriptor = 0x0008u;

// The longest name minizip looks up: it compares at most this many bytes of a stored name, and
// refuses longer names.
constexpr std::size_t kLongestName = 256;

// minizip's case-insensitive comparison folds ASCII letters only, as identifiers do.
bool IsSameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && TFileIDTraits::compare(a.data(), b.data(), a.size()) == 0;
}

// The key of `name` in the entry index: its ASCII letters in lower case.
std::string FoldName(std::string name)
{
    for (char& c : name)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

unsigned int ReadUInt16(const unsigned char* bytes)
{
    return static_cast<unsigned int>(bytes[0]) | (static_cast<unsigned int>(bytes[1]) << 8);
}

unsigned long ReadUInt32(const unsigned char* bytes)
{
    return static_cast<unsigned long>(ReadUInt16(bytes)) |
           (static_cast<unsigned long>(ReadUInt16(bytes + 2)) << 16);
}

// minizip refuses to open an archive without entries. This recognises one: the file ends with an
// end-of-central-directory record (and its comment) that counts no entries and no directory.
bool IsEmptyArchive(const std::string& path)
{
    constexpr std::streamoff kRecordSize = 22;
    constexpr std::streamoff kMaximumComment = 0xffff;
    std::ifstream in(path, std::ios_base::binary);
    if (!in.seekg(0, std::ios_base::end))
    {
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < kRecordSize)
    {
        return false;
    }
    const std::streamoff tail = std::min(size, kRecordSize + kMaximumComment);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
    if (!in.seekg(size - tail) ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(tail)))
    {
        return false;
    }
    for (std::size_t i = bytes.size() - kRecordSize + 1; i-- > 0;)
    {
        const unsigned char* record = bytes.data() + i;
        if (record[0] != 'P' || record[1] != 'K' || record[2] != 5 || record[3] != 6)
        {
            continue;
        }
        if (i + kRecordSize + ReadUInt16(record + 20) != bytes.size())
        {
            continue;
        }
        return ReadUInt16(record + 4) == 0 && ReadUInt16(record + 6) == 0 &&
               ReadUInt16(record + 8) == 0 && ReadUInt16(record + 10) == 0 &&
               ReadUInt32(record + 12) == 0;
    }
    return false;
}

zip_fileinfo MakeFileInfoForNow()
{
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr)
    {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    return info;
}

// The information and the name of the entry that `unzip` selects; false when they cannot be
// read.
bool GetSelectedInfo(unzFile unzip, unz_file_info64& info, std::string& name)
{
    if (unzGetCurrentFileInfo64(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    {
        return false;
    }
    name.assign(info.size_filename, '\0');
    return unzGetCurrentFileInfo64(unzip, &info, name.data(), static_cast<uLong>(name.size()),
                                   nullptr, 0, nullptr, 0) == UNZ_OK;
}

// The name of the entry that `unzip` selects; empty when it cannot be read, and then copying
// the entry reports the problem.
std::string GetEntryName(unzFile unzip)
{
    unz_file_info64 info{};
    std::string name;
    return GetSelectedInfo(unzip, info, name) ? name : std::string();
}

// What the zip directory says of an entry.
TFileStatus GetEntryStatusOf(const unz_file_info64& info)
{
    TFileStatus status;
    status.exists = true;
    status.size = info.uncompressed_size;
    status.storedSize = info.compressed_size;
    status.checksum = static_cast<std::uint32_t>(info.crc);
    return status;
}

// minizip writes the zip64 block of an entry itself when the entry needs one: a copied one would
// be a second, stale block. An extra field whose blocks do not add up is dropped whole (it is
// optional metadata), since a reader could not walk it either.
void RemoveZip64Block(std::vector<char>& extra)
{
    std::vector<char> kept;
    std::size_t at = 0;
    while (at + 4 <= extra.size())
    {
        const auto* header = reinterpret_cast<const unsigned char*>(extra.data() + at);
        const std::size_t end = at + 4 + ReadUInt16(header + 2);
        if (end > extra.size())
        {
            break;
        }
        if (ReadUInt16(header) != 0x0001)
        {
            kept.insert(kept.end(), extra.begin() + static_cast<std::ptrdiff_t>(at),
                        extra.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    if (at != extra.size())
    {
        kept.clear();
    }
    extra.swap(kept);
}

// Copies the entry that `from` selects into `to` as it is stored, without decompressing it.
// Returns an empty string, or what went wrong.
std::string CopyEntry(unzFile from, zipFile to, std::vector<char>& scratch)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(from, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    {
        return "an entry's information is unreadable";
    }
    std::string name(info.size_filename, '\0');
    std::vector<char> centralExtra(info.size_file_extra);
    std::string comment(info.size_file_comment, '\0');
    if (unzGetCurrentFileInfo64(from, &info, name.data(), static_cast<uLong>(name.size()),
                                centralExtra.data(), static_cast<uLong>(centralExtra.size()),
                                comment.data(), static_cast<uLong>(comment.size())) != UNZ_OK)
    {
        return "an entry's information is unreadable";
    }
    // The password check of such an entry depends on the descriptor, which a copy cannot keep.
    if ((info.flag & kEncrypted) != 0 && (info.flag & kDataDescriptor) != 0)
    {
        return name + " cannot be copied: it is encrypted";
    }
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(from, &method, &level, 1) != UNZ_OK)
    {
        return name + " cannot be copied";
    }
    std::vector<char> localExtra(
        static_cast<std::size_t>(std::max(0, unzGetLocalExtrafield(from, nullptr, 0))));
    if (!localExtra.empty() &&
        unzGetLocalExtrafield(from, localExtra.data(), static_cast<unsigned>(localExtra.size())) !=
            static_cast<int>(localExtra.size()))
    {
        unzCloseCurrentFile(from);
        return name + " cannot be copied";
    }
    RemoveZip64Block(localExtra);
    RemoveZip64Block(centralExtra);

    zip_fileinfo fileInfo{};
    fileInfo.dosDate = info.dosDate;
    fileInfo.internal_fa = info.internal_fa;
    fileInfo.external_fa = info.external_fa;
    const int zip64 =
        info.uncompressed_size >= kZip64Limit || info.compressed_size >= kZip64Limit ? 1 : 0;
    if (zipOpenNewFileInZip4_64(to, name.c_str(), &fileInfo, localExtra.data(),
                                static_cast<uInt>(localExtra.size()), centralExtra.data(),
                                static_cast<uInt>(centralExtra.size()),
                                comment.empty() ? nullptr : comment.c_str(), method, level, 1,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                info.version, info.flag & kCopiedFlags, zip64) != ZIP_OK)
    {
        unzCloseCurrentFile(from);
        return name + " cannot be written";
    }
    for (;;)
    {
        const int read =
            unzReadCurrentFile(from, scratch.data(), static_cast<unsigned>(scratch.size()));
        if (read == 0)
        {
            break;
        }
        if (read < 0 ||
            zipWriteInFileInZip(to, scratch.data(), static_cast<unsigned>(read)) != ZIP_OK)
        {
            unzCloseCurrentFile(from);
            zipCloseFileInZipRaw64(to, info.uncompressed_size, info.crc);
            return name + " cannot be copied";
        }
    }
    unzCloseCurrentFile(from);
    if (zipCloseFileInZipRaw64(to, info.uncompressed_size, info.crc) != ZIP_OK)
    {
        return name + " cannot be written";
    }
    return std::string();
}

void RemoveFile(const std::string& path)
{
    if (!path.empty())
    {
        std::remove(path.c_str());
    }
}

/// The exclusive advisory lock (flock) that writers of one archive take on a lock file beside it.
/// The holder removes the lock file before releasing it, so that none is left behind; a writer
/// that was waiting on the removed file finds it gone once it holds it, and tries again on the
/// file now on the path.
class TWriterLock
{
public:
    TWriterLock() = default;
    ~TWriterLock() { Release(); }
    TWriterLock(const TWriterLock&) = delete;
    TWriterLock& operator=(const TWriterLock&) = delete;

    /// Takes the lock on `path`, polling while another holder has it, for `wait` at most. Throws
    /// std::runtime_error naming `archive` when the lock file cannot be opened or locked, or the
    /// wait runs out.
    void Acquire(const std::string& path, const std::string& archive,
                 std::chrono::milliseconds wait)
    {
        constexpr std::chrono::milliseconds kPollInterval(10);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;)
        {
            int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (file < 0)
            {
                // A lock file made by another user may be read-only for this one; it locks all
                // the same.
                file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            }
            if (file < 0)
            {
                throw Refusal(archive, "its lock file ", path, " cannot be opened");
            }
            bool locked = false;
            for (;;)
            {
                if (::flock(file, LOCK_EX | LOCK_NB) == 0)
                {
                    locked = true;
                    break;
                }
                const int error = errno;
                if (error == EINTR)
                {
                    continue;
                }
                if (error != EWOULDBLOCK)
                {
                    ::close(file);
                    throw Refusal(archive, "its lock file ", path, " cannot be locked");
                }
                if (std::chrono::steady_clock::now() >= deadline)
                {
                    break;
                }
                std::this_thread::sleep_for(kPollInterval);
            }
            if (!locked)
            {
                ::close(file);
                throw Refusal(archive, "another writer holds its lock ", path,
                              " (waited " + std::to_string(wait.count()) + " ms)");
            }
            if (IsOnPath(file, path))
            {
                m_File = file;
                m_Path = path;
                return;
            }
            // The previous holder removed this file while this writer waited on it.
            ::close(file);
        }
    }

    /// Removes the lock file and releases the lock; nothing when none is held.
    void Release()
    {
        if (m_File < 0)
        {
            return;
        }
        ::unlink(m_Path.c_str());
        ::close(m_File);
        m_File = -1;
    }

private:
    // The error of a writer of `archive` that cannot take the lock on `path`.
    static std::runtime_error Refusal(const std::string& archive, const char* before,
                                      const std::string& path, const std::string& after)
    {
        std::string message = archive;
        message.append(" open zip file error: ").append(before).append(path).append(after);
        return std::runtime_error(message);
    }

    // Whether `file` is still the file at `path`.
    static bool IsOnPath(int file, const std::string& path)
    {
        struct stat held
        {
        };
        struct stat named
        {
        };
        return ::fstat(file, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    int m_File = -1;
    std::string m_Path;
};

} // namespace

/// The archive being written beside the old one.
struct TZlibArchiveSourceFile::TWriteSession
{
    enum class EState
    {
        Open,
        Kept,
        Dropped
    };

    struct TEntry
    {
        std::string name;
        std::uint64_t size;
        std::uint32_t crc;
        EState state;
    };

    /// The entry that will be in the completed archive under `name`, or null.
    const TEntry* Find(const std::string& name) const
    {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        {
            if (entry->state != EState::Dropped && IsSameName(entry->name, name))
            {
                return &*entry;
            }
        }
        return nullptr;
    }

    // The file that the completed archive replaces: a symbolic link is followed.
    std::string target;
    // The lock on target + ".lock", held as long as the session exists.
    TWriterLock lock;
    std::string temporary;
    zipFile zip = nullptr;
    // Every entry written into the temporary archive, in order.
    std::vector<TEntry> entries;
    TZlibStreamBuffer* writer = nullptr;
    // A write failed: the temporary archive cannot be trusted, and completing it fails.
    bool failed = false;
};

TZlibArchiveSourceFile::TZlibArchiveSourceFile(const std::string& path)
    : TArchiveSourceFile(path), m_Mode(std::ios_base::in)
{
    OpenForReading();
}

TZlibArchiveSourceFile::~TZlibArchiveSourceFile()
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

void TZlibArchiveSourceFile::CreateEmpty(const std::string& path)
{
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) == 0)
    {
        throw std::runtime_error(path + " already exists");
    }
    const std::string temporary = Detail::CreateTemporaryBeside(path);
    if (temporary.empty())
    {
        throw std::runtime_error(path + " open zip file error");
    }
    zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr || zipClose(zip, nullptr) != ZIP_OK)
    {
        RemoveFile(temporary);
        throw std::runtime_error(path + " open zip file error");
    }
    // A hard link never replaces a file that appeared meanwhile.
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int error = errno;
    RemoveFile(temporary);
    if (linked != 0)
    {
        throw std::runtime_error(path +
                                 (error == EEXIST ? " already exists" : " open zip file error"));
    }
}

void TZlibArchiveSourceFile::Lock()
{
    m_Busy.lock();
}

void TZlibArchiveSourceFile::Unlock()
{
    m_Busy.unlock();
}

void TZlibArchiveSourceFile::OpenForReading()
{
    if (m_Unzip != nullptr || m_Empty)
    {
        return;
    }
    m_Descriptor = TZlibArchiveDescriptor::Open(GetPath());
    m_Unzip = m_Descriptor != nullptr ? TZlibArchiveDescriptor::OpenUnzip(m_Descriptor) : nullptr;
    if (m_Unzip == nullptr)
    {
        m_Descriptor.reset();
        m_Empty = IsEmptyArchive(GetPath());
        if (!m_Empty)
        {
            throw std::runtime_error(GetPath() + " open unzip file error");
        }
        return;
    }
    IndexEntries();
}

void TZlibArchiveSourceFile::IndexEntries()
{
    // minizip opens an archive whose directory records are broken, and then finds none of its
    // entries: walking the directory once tells such an archive from one that lacks an entry.
    m_Index.clear();
    m_IndexComplete = true;
    int status = unzGoToFirstFile(m_Unzip);
    for (; status == UNZ_OK; status = unzGoToNextFile(m_Unzip))
    {
        if (!m_IndexComplete)
        {
            continue;
        }
        // The record is read as minizip's own search reads it, which stops at a record it cannot
        // read and compares the name up to its first NUL, within its longest name.
        char name[kLongestName + 1] = {};
        unz_file_info64 info{};
        unz64_file_pos position{};
        if (unzGetCurrentFileInfo64(m_Unzip, &info, name, kLongestName, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(m_Unzip, &position) != UNZ_OK)
        {
            m_IndexComplete = false;
            continue;
        }
        const std::size_t length = ::strnlen(name, kLongestName);
        if (length == kLongestName)
        {
            continue;
        }
        TIndexedEntry entry;
        entry.directoryOffset = position.pos_in_zip_directory;
        entry.index = position.num_of_file;
        entry.status = GetEntryStatusOf(info);
        entry.encrypted = (info.flag & kEncrypted) != 0;
        m_Index.emplace(FoldName(std::string(name, length)), entry);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
    {
        CloseUnzip();
        throw std::runtime_error(GetPath() + " open unzip file error");
    }
}

bool TZlibArchiveSourceFile::CloseUnzip()
{
    m_Empty = false;
    m_Index.clear();
    m_IndexComplete = true;
    m_Descriptor.reset();
    if (m_Unzip == nullptr)
    {
        return true;
    }
    const int result = unzClose(m_Unzip);
    m_Unzip = nullptr;
    return result == UNZ_OK;
}

bool TZlibArchiveSourceFile::LocateEntry(const std::string& name)
{
    // minizip takes C strings: a name with a NUL in it would find another entry.
    if (m_Unzip == nullptr || name.find('\0') != std::string::npos)
    {
        return false;
    }
    return unzLocateFile(m_Unzip, name.c_str(), 2) == UNZ_OK;
}

TZlibArchiveSourceFile::ELookup TZlibArchiveSourceFile::FindEntry(const std::string& name,
                                                                  TIndexedEntry& found)
{
    if (m_Unzip == nullptr || name.size() >= kLongestName || name.find('\0') != std::string::npos)
    {
        return ELookup::Missing;
    }
    const auto indexed = m_Index.find(FoldName(name));
    if (indexed != m_Index.end())
    {
        found = indexed->second;
        return ELookup::Found;
    }
    if (m_IndexComplete || !LocateEntry(name))
    {
        return ELookup::Missing;
    }
    // The index ends at a record it could not read; minizip's search found the entry anyway.
    unz_file_info64 info{};
    unz64_file_pos position{};
    if (unzGetCurrentFileInfo64(m_Unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(m_Unzip, &position) != UNZ_OK)
    {
        return ELookup::Unreadable;
    }
    found.directoryOffset = position.pos_in_zip_directory;
    found.index = position.num_of_file;
    found.status = GetEntryStatusOf(info);
    found.encrypted = (info.flag & kEncrypted) != 0;
    return ELookup::Found;
}

bool TZlibArchiveSourceFile::IsExists(const TFileID& id)
{
    const TZlibBusyLock busy(*this);
    const std::string name = id.str();
    if (m_Session != nullptr && m_Session->Find(name) != nullptr)
    {
        return true;
    }
    ReopenIfLost();
    TIndexedEntry found;
    return FindEntry(name, found) != ELookup::Missing;
}

void TZlibArchiveSourceFile::ReopenIfLost()
{
    // After a failed reopen the archive is tried again rather than taken for empty.
    if (IsReading() && !m_Closed)
    {
        OpenForReading();
    }
}

unsigned int TZlibArchiveSourceFile::GetSize(const TFileID& id)
{
    return static_cast<unsigned int>(
        std::min<std::uint64_t>(GetEntryStatus(id).size, std::numeric_limits<unsigned int>::max()));
}

TFileStatus TZlibArchiveSourceFile::GetEntryStatus(const TFileID& id)
{
    const TZlibBusyLock busy(*this);
    const std::string name = id.str();
    TFileStatus status;
    const TWriteSession::TEntry* written = m_Session != nullptr ? m_Session->Find(name) : nullptr;
    if (written != nullptr)
    {
        status.exists = true;
        status.size = written->size;
        status.checksum = written->crc;
        return status;
    }
    ReopenIfLost();
    TIndexedEntry found;
    switch (FindEntry(name, found))
    {
    case ELookup::Missing:
        return status;
    case ELookup::Unreadable:
        throw std::runtime_error("Entry status query failed: the directory record of " + name +
                                 " in " + GetPath() + " is unreadable");
    case ELookup::Found:
        break;
    }
    return found.status;
}

std::vector<TArchiveEntry> TZlibArchiveSourceFile::ListEntries()
{
    const TZlibBusyLock busy(*this);
    std::vector<TArchiveEntry> entries;
    // Written entries come first in the completed archive, followed by the old ones that were
    // not written again.
    if (m_Session != nullptr)
    {
        for (const TWriteSession::TEntry& written : m_Session->entries)
        {
            if (written.state != TWriteSession::EState::Dropped)
            {
                TArchiveEntry& entry = entries.emplace_back();
                entry.name = written.name;
                entry.status.exists = true;
                entry.status.size = written.size;
                entry.status.checksum = written.crc;
            }
        }
    }
    ReopenIfLost();
    if (m_Unzip == nullptr)
    {
        return entries;
    }
    int result = unzGoToFirstFile(m_Unzip);
    for (; result == UNZ_OK; result = unzGoToNextFile(m_Unzip))
    {
        unz_file_info64 info{};
        std::string name;
        if (!GetSelectedInfo(m_Unzip, info, name))
        {
            break;
        }
        if (m_Session == nullptr || m_Session->Find(name) == nullptr)
        {
            entries.push_back({name, GetEntryStatusOf(info)});
        }
    }
    if (result != UNZ_END_OF_LIST_OF_FILE)
    {
        throw std::runtime_error(GetPath() + ": the archive's directory is damaged");
    }
    return entries;
}

void TZlibArchiveSourceFile::SetMode(std::ios_base::openmode mode)
{
    const bool toReading = (mode & std::ios_base::in) != 0;
    const bool toWriting = (mode & std::ios_base::out) != 0;
    if (toReading == toWriting)
    {
        throw std::runtime_error(GetPath() + " needs either reading or writing mode");
    }
    const TZlibBusyLock busy(*this);
    if (m_Closed)
    {
        throw std::runtime_error(GetPath() + " is closed");
    }
    if (toReading == IsReading())
    {
        m_Mode = mode;
        return;
    }
    if (toWriting)
    {
        if (m_Readers > 0)
        {
            throw std::runtime_error(GetPath() +
                                     " cannot be written while entries are open for reading");
        }
        StartSession();
        m_Mode = mode;
        return;
    }
    if (m_Session->writer != nullptr)
    {
        throw std::runtime_error(GetPath() + " cannot be read while " +
                                 m_Session->writer->GetName() + " is being written");
    }
    // Reading resumes whatever happens to the written archive: the old one is still whole when
    // completing fails.
    m_Mode = mode;
    std::string error;
    try
    {
        CompleteSession();
    }
    catch (const std::runtime_error& e)
    {
        error = e.what();
    }
    OpenForReading();
    if (!error.empty())
    {
        throw std::runtime_error(error);
    }
}

bool TZlibArchiveSourceFile::HasOpenStreams() const
{
    return m_Readers > 0 || (m_Session != nullptr && m_Session->writer != nullptr);
}

void TZlibArchiveSourceFile::Close()
{
    const TZlibBusyLock busy(*this);
    if (m_Closed)
    {
        return;
    }
    m_Closed = true;
    std::string error;
    if (m_Session != nullptr)
    {
        try
        {
            CompleteSession();
        }
        catch (const std::runtime_error& e)
        {
            error = e.what();
        }
    }
    if (!CloseUnzip() && error.empty())
    {
        error = GetPath() + " close unzip file error";
    }
    if (!error.empty())
    {
        throw std::runtime_error(error);
    }
}

void TZlibArchiveSourceFile::StartSession()
{
    auto session = std::make_unique<TWriteSession>();
    session->target = Detail::ResolveTarget(GetPath());
    session->lock.Acquire(session->target + ".lock", GetPath(), m_WriteLockWait);
    // The old entries are copied from the unzip handle when the new archive is completed: it is
    // opened again now that the lock is held, so that what another writer completed meanwhile
    // is kept.
    CloseUnzip();
    OpenForReading();
    session->temporary = Detail::CreateTemporaryBeside(session->target);
    if (session->temporary.empty())
    {
        throw std::runtime_error(GetPath() + " open zip file error");
    }
    session->zip = zipOpen64(session->temporary.c_str(), APPEND_STATUS_CREATE);
    if (session->zip == nullptr)
    {
        RemoveFile(session->temporary);
        throw std::runtime_error(GetPath() + " open zip file error");
    }
    m_Session = std::move(session);
}

void TZlibArchiveSourceFile::CompleteSession()
{
    const std::unique_ptr<TWriteSession> session = std::move(m_Session);
    using EState = TWriteSession::EState;
    std::string problem = session->failed ? "an entry could not be written" : "";
    std::vector<char>& scratch = GetScratch();

    // Entries dropped from the temporary archive cannot be taken out of it: then the archive to
    // keep is a second one, made of the kept entries of the first.
    zipFile result = session->zip;
    std::string resultPath = session->temporary;
    const bool dropped =
        std::any_of(session->entries.begin(), session->entries.end(),
                    [](const TWriteSession::TEntry& entry) { return entry.state != EState::Kept; });
    if (problem.empty() && dropped)
    {
        const bool closed = zipClose(session->zip, nullptr) == ZIP_OK;
        resultPath = Detail::CreateTemporaryBeside(session->target);
        result = resultPath.empty() ? nullptr : zipOpen64(resultPath.c_str(), APPEND_STATUS_CREATE);
        if (!closed || result == nullptr)
        {
            problem = "the written archive cannot be rewritten";
        }
        const bool anyKept = std::any_of(session->entries.begin(), session->entries.end(),
                                         [](const TWriteSession::TEntry& entry)
                                         { return entry.state == EState::Kept; });
        unzFile written =
            anyKept && problem.empty() ? unzOpen64(session->temporary.c_str()) : nullptr;
        if (anyKept && problem.empty() && written == nullptr)
        {
            problem = "the written archive cannot be read";
        }
        if (written != nullptr)
        {
            std::size_t index = 0;
            for (int status = unzGoToFirstFile(written); status == UNZ_OK && problem.empty();
                 status = unzGoToNextFile(written), ++index)
            {
                if (index < session->entries.size() &&
                    session->entries[index].state == EState::Kept)
                {
                    problem = CopyEntry(written, result, scratch);
                }
            }
            unzClose(written);
        }
    }
    // The old entries that were not written again follow the new ones.
    if (problem.empty() && m_Unzip != nullptr)
    {
        for (int status = unzGoToFirstFile(m_Unzip); status == UNZ_OK && problem.empty();
             status = unzGoToNextFile(m_Unzip))
        {
            const std::string name = GetEntryName(m_Unzip);
            if (session->Find(name) == nullptr)
            {
                problem = CopyEntry(m_Unzip, result, scratch);
            }
        }
    }
    const bool closed = result != nullptr && zipClose(result, nullptr) == ZIP_OK;
    if (problem.empty() && !closed)
    {
        problem = "the new archive cannot be completed";
    }
    CloseUnzip();
    if (problem.empty() && std::rename(resultPath.c_str(), session->target.c_str()) != 0)
    {
        problem = "the new archive cannot replace the old one";
    }
    if (resultPath != session->temporary)
    {
        RemoveFile(session->temporary);
    }
    if (!problem.empty())
    {
        RemoveFile(resultPath);
        System::GetDefaultLogger().LogWarning()
            << GetPath() << " keeps its previous content: " << problem << std::endl;
        throw std::runtime_error(GetPath() + " close zip file error");
    }
}

TZlibOpenedEntry TZlibArchiveSourceFile::OpenEntry(const std::string& name)
{
    OpenForReading();
    TIndexedEntry found;
    switch (FindEntry(name, found))
    {
    case ELookup::Missing:
        throw std::runtime_error(name + " does not exist");
    case ELookup::Unreadable:
        throw std::runtime_error(name + " get size error");
    case ELookup::Found:
        break;
    }
    // Without a password minizip would hand out the encrypted bytes.
    unzFile reader = found.encrypted ? nullptr : TZlibArchiveDescriptor::OpenUnzip(m_Descriptor);
    unz64_file_pos position{found.directoryOffset, found.index};
    if (reader == nullptr || unzGoToFilePos64(reader, &position) != UNZ_OK ||
        unzOpenCurrentFile(reader) != UNZ_OK)
    {
        if (reader != nullptr)
        {
            unzClose(reader);
        }
        throw std::runtime_error(name + " file open error");
    }
    TZlibOpenedEntry opened;
    opened.size = static_cast<std::int64_t>(
        std::min<std::uint64_t>(found.status.size, std::numeric_limits<std::int64_t>::max()));
    opened.reader = reader;
    opened.open = true;
    ++m_Readers;
    return opened;
}

bool TZlibArchiveSourceFile::RewindEntry(TZlibOpenedEntry& entry)
{
    if (entry.reader == nullptr)
    {
        return false;
    }
    if (entry.open)
    {
        unzCloseCurrentFile(entry.reader);
    }
    entry.open = unzOpenCurrentFile(entry.reader) == UNZ_OK;
    return entry.open;
}

int TZlibArchiveSourceFile::ReadEntry(TZlibOpenedEntry& entry, char* destination,
                                      unsigned int count)
{
    return entry.open ? unzReadCurrentFile(entry.reader, destination, count) : UNZ_PARAMERROR;
}

bool TZlibArchiveSourceFile::ReleaseEntry(TZlibOpenedEntry& entry)
{
    if (!entry.open)
    {
        return true;
    }
    entry.open = false;
    return unzCloseCurrentFile(entry.reader) != UNZ_CRCERROR;
}

void TZlibArchiveSourceFile::CloseReader(TZlibOpenedEntry& entry)
{
    if (entry.reader == nullptr)
    {
        return;
    }
    ReleaseEntry(entry);
    unzClose(entry.reader);
    entry.reader = nullptr;
    --m_Readers;
}

void TZlibArchiveSourceFile::BeginEntry(TZlibStreamBuffer* writer, const std::string& name)
{
    if (m_Session == nullptr || m_Session->failed || name.empty() ||
        name.find('\0') != std::string::npos)
    {
        throw std::runtime_error(name + " new file open error");
    }
    if (m_Session->writer != nullptr)
    {
        throw std::runtime_error(name + " cannot be written while " + m_Session->writer->GetName() +
                                 " is being written in " + GetPath());
    }
    const auto sameName = [&name](const TWriteSession::TEntry& entry)
    { return IsSameName(entry.name, name); };
    if (std::any_of(m_Session->entries.begin(), m_Session->entries.end(), sameName))
    {
        // A zip archive cannot drop an entry it holds: the archive written so far is completed,
        // and a new one started from it replaces this entry.
        try
        {
            CompleteSession();
            StartSession();
        }
        catch (const std::runtime_error&)
        {
            m_Mode = std::ios_base::in;
            try
            {
                OpenForReading();
            }
            catch (const std::runtime_error&)
            {
            }
            throw;
        }
    }
    zip_fileinfo info = MakeFileInfoForNow();
    if (zipOpenNewFileInZip(m_Session->zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION) != ZIP_OK)
    {
        m_Session->failed = true;
        throw std::runtime_error(name + " new file open error");
    }
    m_Session->entries.push_back(
        {name, 0, static_cast<std::uint32_t>(crc32(0, nullptr, 0)), TWriteSession::EState::Open});
    m_Session->writer = writer;
}

bool TZlibArchiveSourceFile::WriteEntry(const char* data, unsigned int count)
{
    if (zipWriteInFileInZip(m_Session->zip, data, count) != ZIP_OK)
    {
        m_Session->failed = true;
        return false;
    }
    TWriteSession::TEntry& entry = m_Session->entries.back();
    entry.size += count;
    entry.crc = static_cast<std::uint32_t>(
        crc32(entry.crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(count)));
    return true;
}

void TZlibArchiveSourceFile::EndEntry(bool keep)
{
    TWriteSession::TEntry& entry = m_Session->entries.back();
    m_Session->writer = nullptr;
    entry.state = TWriteSession::EState::Dropped;
    if (zipCloseFileInZip(m_Session->zip) != ZIP_OK)
    {
        m_Session->failed = true;
        throw std::runtime_error(entry.name + " file close error");
    }
    if (keep)
    {
        entry.state = TWriteSession::EState::Kept;
    }
}

std::vector<char>& TZlibArchiveSourceFile::GetScratch()
{
    if (m_Scratch.empty())
    {
        m_Scratch.resize(kScratchSize);
    }
    return m_Scratch;
}

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo
