// Writers of one archive in several processes take turns through the lock file beside it.
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/ZipTools.h"
#include "filesystem/Zlib/ZlibArchiveSourceFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{

// Shortens the wait for another writer's lock, so that a test of the failure need not wait 30 s.
struct TZlibArchiveSourceFileTesting
{
    static void SetWriteLockWait(TArchiveFileSystem& archive, std::chrono::milliseconds wait)
    {
        auto* source = dynamic_cast<TZlibArchiveSourceFile*>(archive.GetSourceFile());
        ASSERT_NE(source, nullptr);
        source->m_WriteLockWait = wait;
    }
};

namespace
{

using Testing::ErrorOf;
using Testing::TTempDirectory;

// An open descriptor on `path`, closed with the object: holding a flock on it is holding the lock.
class TLockHolder
{
public:
    explicit TLockHolder(const std::string& path)
        : m_File(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
    }
    ~TLockHolder()
    {
        if (m_File >= 0)
        {
            ::close(m_File);
        }
    }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;

    /// Whether the lock could be taken without waiting.
    bool TryLock() { return m_File >= 0 && ::flock(m_File, LOCK_EX | LOCK_NB) == 0; }
    void Unlock() { ::flock(m_File, LOCK_UN); }

private:
    int m_File;
};

class ZlibArchiveSourceFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::WritePythonZip(directory.Path() / "a.zip", {{"base", "the first entry"}});
    }

    std::string ArchivePath() const { return (directory.Path() / "a.zip").string(); }

    TSharedPtr<TArchiveFileSystem> OpenArchive() const
    {
        return TSharedPtr<TArchiveFileSystem>(new TArchiveFileSystem(ArchivePath()));
    }

    static void Write(TArchiveFileSystem& archive, const std::string& name,
                      const std::string& content)
    {
        std::unique_ptr<std::ostream> out = archive.Save(name, true);
        out->write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    TTempDirectory directory;
};

// The content each writer puts into its entry: large enough that the writers overlap.
std::string ContentOf(const std::string& name)
{
    std::string content;
    for (unsigned int i = 0; content.size() < 300000; ++i)
    {
        content += name + std::to_string(i * 2654435761u);
    }
    return content;
}

TEST_F(ZlibArchiveSourceFileTest, ProcessesWritingOneArchiveKeepEveryEntry)
{
    std::set<std::string> expected = {"base"};
    for (int round = 0; round < 4; ++round)
    {
        // Three writers: the one that comes last may find the lock file that the first removed
        // while the second still holds it.
        const std::vector<std::string> names = {
            "a" + std::to_string(round), "b" + std::to_string(round), "c" + std::to_string(round)};
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (const std::string& name : names)
        {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                ::close(start[1]);
                int status = 0;
                try
                {
                    // Each opens the archive as it is before any of them writes.
                    const auto archive = OpenArchive();
                    char go = 0;
                    const ssize_t ended = ::read(start[0], &go, 1);
                    static_cast<void>(ended);
                    Write(*archive, name, ContentOf(name));
                    archive->Reset();
                }
                catch (...)
                {
                    status = 1;
                }
                ::_exit(status);
            }
            children.push_back(child);
        }
        ::close(start[0]);
        ::close(start[1]); // all start writing now
        for (const pid_t child : children)
        {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        expected.insert(names.begin(), names.end());
        const std::vector<std::string> listed = Testing::ListEntries(ArchivePath());
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected)
            << "round " << round;
    }
    for (const std::string& name : expected)
    {
        EXPECT_EQ(Testing::ExtractEntry(ArchivePath(), name),
                  name == "base" ? "the first entry" : ContentOf(name));
    }
    EXPECT_TRUE(Testing::PassesUnzipTest(ArchivePath()));
}

TEST_F(ZlibArchiveSourceFileTest, AWriterGivesUpOnALockHeldTooLong)
{
    const std::string lockPath = ArchivePath() + ".lock";
    TLockHolder other(lockPath);
    ASSERT_TRUE(other.TryLock());

    const auto archive = OpenArchive();
    TZlibArchiveSourceFileTesting::SetWriteLockWait(*archive, std::chrono::milliseconds(50));
    EXPECT_EQ(ErrorOf([&] { Write(*archive, "new", "refused"); }),
              ArchivePath() + " open zip file error: another writer holds its lock " + lockPath +
                  " (waited 50 ms)");
    EXPECT_TRUE(std::filesystem::exists(lockPath)) << "the holder's lock file stays";
    // The archive stays as it was and readable, and writing works once the lock is free.
    EXPECT_TRUE(archive->IsExists("base"));
    EXPECT_FALSE(archive->IsExists("new"));
    EXPECT_EQ(Testing::ReadAll(*archive->Open("base", true)), "the first entry");
    other.Unlock();
    Write(*archive, "new", "accepted");
    archive->Reset();
    EXPECT_EQ(Testing::ExtractEntry(ArchivePath(), "new"), "accepted");
    EXPECT_EQ(Testing::ExtractEntry(ArchivePath(), "base"), "the first entry");
}

TEST_F(ZlibArchiveSourceFileTest, TheLockIsHeldForTheSessionOnly)
{
    const std::string lockPath = ArchivePath() + ".lock";
    const auto archive = OpenArchive();
    Write(*archive, "new", "content");
    {
        TLockHolder other(lockPath);
        EXPECT_FALSE(other.TryLock()) << "held while the session writes";
    }
    archive->Reset();
    EXPECT_FALSE(std::filesystem::exists(lockPath)) << "released once the archive is replaced";
    EXPECT_EQ(Testing::ExtractEntry(ArchivePath(), "new"), "content");

    // A session that fails to start releases it too: the archive became unreadable meanwhile.
    directory.Write("a.zip", "no longer an archive");
    EXPECT_EQ(ErrorOf([&] { Write(*archive, "later", "content"); }),
              ArchivePath() + " open unzip file error");
    EXPECT_FALSE(std::filesystem::exists(lockPath)) << "released after the failure";
}

// A lock file left by a writer that was killed holds no lock: the next writer takes it.
TEST_F(ZlibArchiveSourceFileTest, ALeftLockFileDoesNotBlock)
{
    directory.Write("a.zip.lock", "");
    const auto archive = OpenArchive();
    TZlibArchiveSourceFileTesting::SetWriteLockWait(*archive, std::chrono::milliseconds(0));
    Write(*archive, "new", "content");
    archive->Reset();
    EXPECT_EQ(Testing::ExtractEntry(ArchivePath(), "new"), "content");
    EXPECT_FALSE(std::filesystem::exists(ArchivePath() + ".lock"));
}

} // namespace
} // namespace Zlib
} // namespace Resource
} // namespace Quarvo
