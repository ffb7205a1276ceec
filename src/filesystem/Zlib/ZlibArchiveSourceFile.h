#ifndef QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBARCHIVESOURCEFILE_H
#define QUARVO_RESOURCE_FILESYSTEM_ZLIB_ZLIBARCHIVESOURCEFILE_H

#include <Quarvo/Resource/filesystem/ArchiveSourceFile.h>

#include "filesystem/Zlib/ZlibArchiveDescriptor.h"
#include "filesystem/Zlib/ZlibEntrySource.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

/// A zip archive read and written through minizip.
///
/// Reading: the archive's directory is read once when the archive opens, into an index of its
/// entries by name (letter case ignored, the first of several such names winning), which answers
/// every lookup. Every reading stream gets an unzip handle of its own, placed on its entry
/// through the index, so streams reading in turn each continue where they were. All handles read
/// through one descriptor, opened with the archive: a stream keeps reading the archive it opened
/// even once another file replaces it on the path.
///
/// Writing: the entries go into a new archive beside the old one. When the archive switches back
/// to reading, is reset or is destroyed, the old entries that were not written again are copied
/// over without recompression and the new archive replaces the old one in a single rename, so the
/// file on the path is always a whole archive. An entry whose stream ends in a failed state, or is
/// destroyed by an exception, is dropped and the old entry of that name kept.
///
/// Writers in several processes take turns: a writing session holds an exclusive advisory lock
/// (flock) on the file named after the archive with ".lock" appended (beside the file that a
/// symbolic link names), from its start until the new archive has replaced the old one or the
/// session failed, and reads the old entries from the archive as it is once the lock is held. A
/// writer that finds the lock held waits up to 30 seconds, then fails with
/// path + " open zip file error: another writer holds its lock " + lock file + " (waited ...)".
/// The holder removes the lock file before releasing the lock; one left by a killed writer holds
/// no lock and is taken over.
///
/// A busy lock serialises every operation on the archive, including those of its streams, which
/// reach it as their TZlibEntrySource.
class TZlibArchiveSourceFile : public TArchiveSourceFile, public TZlibEntrySource
{
public:
    /// Opens the archive at `path` for reading; throws std::runtime_error
    /// (path + " open unzip file error") when it is no readable zip archive. An archive without
    /// entries opens as an empty archive.
    explicit TZlibArchiveSourceFile(const std::string& path);
    /// Completes and closes the archive; failures are logged as warnings.
    ~TZlibArchiveSourceFile() override;

    /// Writes a new archive without entries at `path`. Throws std::runtime_error when a file is
    /// already there (path + " already exists") or the archive cannot be written
    /// (path + " open zip file error").
    static void CreateEmpty(const std::string& path);

    /// Whether the archive as it is now (while writing: as it will be once completed) holds an
    /// entry named `id`, letter case ignored.
    bool IsExists(const TFileID& id) override;
    /// The uncompressed size of entry `id` in the archive as it is now (while writing: as it will
    /// be), or 0 when there is none.
    unsigned int GetSize(const TFileID& id) override;
    /// Entry `id` as the archive holds it now (while writing: as it will hold it), with its
    /// CRC-32 and compressed size from the zip directory.
    TFileStatus GetEntryStatus(const TFileID& id) override;
    /// The entries of the archive as it is now (while writing: as it will be once completed, the
    /// entries written first), each with the status that GetEntryStatus gives for its name.
    std::vector<TArchiveEntry> ListEntries() override;
    /// Stores `mode` and, when its direction differs from the current one, switches: to writing
    /// starts a new archive beside the old one; to reading completes it, replaces the old one and
    /// reopens it. Refuses (std::runtime_error) to switch while streams of the current direction
    /// are open. The direction stays usable when a switch fails.
    void SetMode(std::ios_base::openmode mode) override;
    bool HasOpenStreams() const override;
    void Close() override;

    /// The mode of the most recent SetMode.
    std::ios_base::openmode GetMode() const { return m_Mode; }

private:
    // The stream buffers' view of the archive, which they reach as a TZlibEntrySource.
    void Lock() override;
    void Unlock() override;
    TZlibOpenedEntry OpenEntry(const std::string& name) override;
    bool RewindEntry(TZlibOpenedEntry& entry) override;
    int ReadEntry(TZlibOpenedEntry& entry, char* destination, unsigned int count) override;
    bool ReleaseEntry(TZlibOpenedEntry& entry) override;
    void CloseReader(TZlibOpenedEntry& entry) override;
    std::vector<char>& GetScratch() override;
    void BeginEntry(TZlibStreamBuffer* writer, const std::string& name) override;
    bool WriteEntry(const char* data, unsigned int count) override;
    void EndEntry(bool keep) override;

    // Tests shorten the wait for another writer's lock through it.
    friend struct TZlibArchiveSourceFileTesting;

    struct TWriteSession;

    /// An entry as the index knows it: where its directory record is, and what it says.
    struct TIndexedEntry
    {
        std::uint64_t directoryOffset = 0;
        std::uint64_t index = 0;
        TFileStatus status;
        bool encrypted = false;
    };

    enum class ELookup
    {
        Missing,
        Found,
        // The entry is in the directory, but its record cannot be read.
        Unreadable
    };

    bool IsReading() const { return (m_Mode & std::ios_base::in) != 0; }
    /// Opens the unzip handle on the path if it is not open yet.
    void OpenForReading();
    /// While reading, opens the unzip handle again if a switch of direction could not.
    void ReopenIfLost();
    /// Selects entry `name` on the unzip handle; false when there is none.
    bool LocateEntry(const std::string& name);
    /// Reads the directory through the unzip handle, checking every record, and indexes its
    /// entries; throws path + " open unzip file error" when the directory is broken.
    void IndexEntries();
    /// Looks entry `name` up in the archive as it is on disk.
    ELookup FindEntry(const std::string& name, TIndexedEntry& found);
    /// Starts writing a new archive beside the old one.
    void StartSession();
    /// Completes the new archive and renames it over the old one, or removes it on failure;
    /// either way the writing ends and the unzip handle on the old archive is closed.
    void CompleteSession();
    /// Closes the unzip handle; false when minizip reports a failure.
    bool CloseUnzip();

    std::ios_base::openmode m_Mode;
    // How long a writing session waits for the lock that another writer holds.
    std::chrono::milliseconds m_WriteLockWait{30000};
    // The minizip handle (unzFile) on the archive at the path; null while the archive has no
    // entries or could not be reopened. Kept as an opaque pointer so that minizip's headers stay
    // out of this one.
    void* m_Unzip = nullptr;
    // The descriptor that the unzip handle and every stream's handle read through.
    std::shared_ptr<TZlibArchiveDescriptor> m_Descriptor;
    // The entries by their names folded to lower case.
    std::unordered_map<std::string, TIndexedEntry> m_Index;
    // False when a directory record could not be read: the index ends before it, and names it
    // lacks are looked up through minizip.
    bool m_IndexComplete = true;
    bool m_Empty = false;
    bool m_Closed = false;
    int m_Readers = 0;
    std::unique_ptr<TWriteSession> m_Session;
    std::vector<char> m_Scratch;
    std::mutex m_Busy;
};

} // namespace Zlib
} // namespace Resource
} // namespace Quarvo

#endif
