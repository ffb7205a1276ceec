/*
 * Exercises TArchiveFileSystem on zip archives written by the zip program and by Python. Lookups
 * ignore case, and identifiers that climb out of the root are refused. Sizes, times and statuses
 * come from the archive, and reads decompress each entry and check its CRC. Saving is staged:
 * queries answer for the archive as it will be, while the file on disk keeps its old entries until
 * a read, a Reset or a reload completes the new archive, in which rewritten entries replace the
 * old ones. CorruptArchiveTest damages a Python-written archive at known offsets and checks which
 * error each kind of damage raises.
 */
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/System/Logger.h>

#include "filesystem/Zlib/ZlibStream.h"

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestResource.h"
#include "TestSupport/ZipTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <utime.h>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Testing::ErrorOf;
using Testing::ReadAll;

using Testing::ListEntries;
using Testing::PassesUnzipTest;
using Testing::RunProgram;
using Testing::TTempDirectory;
using Testing::TZipEntry;
using Testing::WritePythonZip;

/// Binary content of `size` bytes that holds carriage returns and every byte value.
std::string BinaryContent(std::size_t size)
{
    std::string content(size, '\0');
    // The seed is fixed, so every call with the same size returns the same bytes and tests can
    // rebuild expected content. Each result is also a prefix of any longer one.
    unsigned int state = 12345;
    for (char& c : content)
    {
        // Linear congruential step, wrapping modulo 2^32. The top eight bits become the byte
        // because the low bits of such a generator repeat with short periods.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return content;
}

// Each test gets its own temporary directory, and PathOf turns a name inside it into the path
// string that the archive and the helper tools take.
class ArchiveFileSystemTest : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& relative) const
    {
        return (directory.Path() / relative).string();
    }

    TSharedPtr<TArchiveFileSystem> OpenArchive(const std::string& relative) const
    {
        return TSharedPtr<TArchiveFileSystem>(new TArchiveFileSystem(PathOf(relative)));
    }

    static void Write(TArchiveFileSystem& archive, const std::string& id,
                      const std::string& content)
    {
        // The entry is finished when out goes out of scope at the end of this function.
        auto out = archive.Save(id, true);
        out->write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    static std::string Read(TArchiveFileSystem& archive, const std::string& id)
    {
        // Binary mode, so the bytes come back unchanged, \r\n included.
        return ReadAll(*archive.Open(id, true));
    }

    static long Count(const std::vector<std::string>& names, const std::string& name)
    {
        // Counts exact, case-sensitive matches, which lets a test tell A.TXT from a.txt among the
        // stored names.
        return std::count(names.begin(), names.end(), name);
    }

    TTempDirectory directory;
};

TEST_F(ArchiveFileSystemTest, ReadsArchivesOfOtherTools)
{
    const std::string texture = BinaryContent(3000);
    directory.Write("staging/readme.txt", "hello\r\nworld\n");
    directory.Write("staging/textures/rock.ted", texture);
    std::filesystem::create_directories(directory.Path() / "staging/empty");
    const auto staging = directory.Path() / "staging";
    // -0 stores entries uncompressed and -9 deflates them, so both methods are read. Running in
    // staging keeps the stored names relative to it, and -r adds the empty directory as its own
    // entry.
    ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-0", PathOf("stored.zip"), "readme.txt", "textures",
                          "empty"},
                         staging),
              0);
    ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-9", PathOf("deflated.zip"), "readme.txt", "textures",
                          "empty"},
                         staging),
              0);
    // For Python the third field marks an entry as stored, and directory entries are listed
    // explicitly.
    WritePythonZip(directory.Path() / "python.zip", {{"readme.txt", "hello\r\nworld\n", true},
                                                     {"textures/", "", false},
                                                     {"textures/rock.ted", texture, false},
                                                     {"empty/", "", false}});

    for (const char* name : {"stored.zip", "deflated.zip", "python.zip"})
    {
        SCOPED_TRACE(name);
        const auto archive = OpenArchive(name);
        // The case differs from the stored names, yet the lookup still finds them.
        EXPECT_TRUE(archive->IsExists("README.TXT"));
        EXPECT_TRUE(archive->IsExists("Textures/Rock.ted"));
        // The trailing slash names the directory entry itself.
        EXPECT_TRUE(archive->IsExists("empty/"));
        EXPECT_FALSE(archive->IsExists("rock.ted")) << "entries keep their directories";
        EXPECT_FALSE(archive->IsExists("missing.txt"));
        // Each size is the asked entry's own, whatever was located last.
        EXPECT_EQ(archive->GetSize("textures/rock.ted"), 3000u);
        // 13 bytes, because "hello\r\nworld\n" counts the \r.
        EXPECT_EQ(archive->GetSize("readme.txt"), 13u);
        EXPECT_EQ(archive->GetSize("missing.txt"), 0u);
        EXPECT_EQ(Read(*archive, "textures/rock.ted"), texture);
        EXPECT_EQ(Read(*archive, "readme.txt"), "hello\r\nworld\n");
        // With false, \r\n reads back as \n, one byte fewer.
        EXPECT_EQ(ReadAll(*archive->Open("readme.txt", false)), "hello\nworld\n");
        // A directory entry reads as empty.
        EXPECT_EQ(Read(*archive, "empty/"), "");
    }
}

TEST_F(ArchiveFileSystemTest, EntriesOutsideTheRootAreNeitherReadNorWritten)
{
    // The names are stored exactly as given, including ones that climb out with .. and an absolute
    // one. a/../in.gan stays within the root and is readable.
    WritePythonZip(directory.Path() / "evil.zip", {{"../evil.gan", "climbs"},
                                                   {"/abs.gan", "absolute"},
                                                   {"a/../../b.gan", "climbs"},
                                                   {"a/../in.gan", "inside"}});
    const auto archive = OpenArchive("evil.zip");
    // The backslash form is refused too, so both separators count when checking for escape.
    for (const char* id : {"../evil.gan", "..\\evil.gan", "/abs.gan", "a/../../b.gan"})
    {
        SCOPED_TRACE(id);
        // The expected message is built from the text TFileID's str() gives, not from the raw
        // identifier.
        const std::string text = TFileID(id).str();
        EXPECT_FALSE(archive->IsExists(id));
        EXPECT_EQ(archive->GetSize(id), 0u);
        EXPECT_EQ(ErrorOf([&] { archive->Open(id, true); }),
                  "File " + text + " is outside the file system's root");
        EXPECT_EQ(ErrorOf([&] { archive->Save(id, true); }),
                  "File " + text + " is outside the file system's root");
    }
    EXPECT_EQ(Read(*archive, "a/../in.gan"), "inside");
    archive->Reset();
    // All four stored names are still in the file, so refusing identifiers leaves the archive's
    // entries untouched.
    EXPECT_EQ(ListEntries(PathOf("evil.zip")).size(), 4u);
}

TEST_F(ArchiveFileSystemTest, EveryEntryReportsTheArchiveTime)
{
    WritePythonZip(directory.Path() / "a.zip", {{"one", "1"}, {"two", "2"}});
    // With nullptr, utime sets the times to now, so the archive carries a fresh time to compare
    // against.
    ASSERT_EQ(::utime(PathOf("a.zip").c_str(), nullptr), 0);
    struct stat status
    {
    };
    ASSERT_EQ(::stat(PathOf("a.zip").c_str(), &status), 0);
    const auto archive = OpenArchive("a.zip");
    // Every entry, even a missing one, reports the archive file's modification time.
    EXPECT_EQ(archive->GetLastModificationTime("one"), status.st_mtime);
    EXPECT_EQ(archive->GetLastModificationTime("missing"), status.st_mtime);
    std::filesystem::remove(PathOf("a.zip"));
    // Once the archive file is gone, the time reads as 0.
    EXPECT_EQ(archive->GetLastModificationTime("one"), 0);
}

// Entry name to status, in listed order.
std::vector<std::pair<std::string, TFileStatus>> StatusesOf(TArchiveFileSystem& archive)
{
    std::vector<std::pair<std::string, TFileStatus>> statuses;
    for (const TArchiveEntry& entry : archive.ListEntries())
    {
        statuses.emplace_back(entry.name, entry.status);
    }
    return statuses;
}

TEST_F(ArchiveFileSystemTest, ListsEveryEntryWithItsStatus)
{
    const std::string binary = BinaryContent(5000);
    // Besides plain entries, the archive holds a name that climbs out of the root and A.TXT, which
    // differs from a.txt only in case.
    WritePythonZip(directory.Path() / "a.zip", {{"a.txt", "alpha", true},
                                                {"dir/", ""},
                                                {"dir/b.bin", binary},
                                                {"../evil.gan", "climbs"},
                                                {"A.TXT", "same name"}});
    const auto archive = OpenArchive("a.zip");
    struct stat file
    {
    };
    ASSERT_EQ(::stat(PathOf("a.zip").c_str(), &file), 0);

    const auto listed = StatusesOf(*archive);
    std::vector<std::string> names;
    for (const auto& [name, status] : listed)
    {
        names.push_back(name);
        EXPECT_TRUE(status.exists) << name;
        // Every entry shares the archive file's inode, and its time is in nanoseconds: 5 s and 7
        // ns give 5000000007.
        EXPECT_EQ(status.inode, file.st_ino) << name << ": the archive's inode";
        EXPECT_EQ(status.modificationTime,
                  std::int64_t{file.st_mtim.tv_sec} * 1000000000 + file.st_mtim.tv_nsec)
            << name << ": the archive's time";
    }
    // Names that no identifier reaches and names that differ in case only are listed as stored.
    ASSERT_EQ(names, ListEntries(PathOf("a.zip")));
    // The listed status equals the one GetFileStatus returns for the same name.
    EXPECT_EQ(listed[0].second, archive->GetFileStatus("a.txt"));
    EXPECT_EQ(listed[0].second.size, 5u);
    // The entry is stored, so its stored size equals its 5 content bytes.
    EXPECT_EQ(listed[0].second.storedSize, 5u) << "stored";
    EXPECT_EQ(listed[0].second.checksum, 0xd0e0396au);
    EXPECT_EQ(listed[1].second, archive->GetFileStatus("dir/"));
    EXPECT_EQ(listed[2].second, archive->GetFileStatus("dir/b.bin"));
    EXPECT_EQ(listed[2].second.size, binary.size());
    // The escaping entry is listed, but GetFileStatus reports it missing. Its listed size, 6, is
    // the length of "climbs".
    EXPECT_FALSE(archive->GetFileStatus("../evil.gan").exists);
    EXPECT_EQ(listed[3].second.size, 6u);
    // 9 is the length of "same name", so A.TXT is listed with its own status, not with a.txt's.
    EXPECT_EQ(listed[4].second.size, 9u);

    // While saving, the list is the archive as it will be: the saved entries first, each once.
    Write(*archive, "new.txt", "new");
    // A.txt matches both a.txt and A.TXT, and the count of 5 below shows that both are replaced: 5
    // old entries, plus new.txt, minus the 2 matches, plus A.txt.
    Write(*archive, "A.txt", "rewritten");
    const auto writing = StatusesOf(*archive);
    ASSERT_EQ(writing.size(), 5u);
    EXPECT_EQ(writing[0].first, "new.txt");
    EXPECT_EQ(writing[0].second.size, 3u);
    // A pending entry has no stored size yet, though its size and checksum are already known.
    EXPECT_EQ(writing[0].second.storedSize, 0u) << "not yet completed";
    EXPECT_EQ(writing[0].second.checksum, 0x6be34445u);
    EXPECT_EQ(writing[1].first, "A.txt");
    EXPECT_EQ(writing[2].first, "dir/");

    EXPECT_EQ(Read(*archive, "new.txt"), "new") << "a read completes the archive";
    const auto completed = StatusesOf(*archive);
    std::vector<std::string> completedNames;
    for (const auto& [name, status] : completed)
    {
        completedNames.push_back(name);
    }
    // Once the archive is complete, the listing matches what the external tool sees in the file,
    // order included.
    EXPECT_EQ(completedNames, ListEntries(PathOf("a.zip")));
    EXPECT_EQ(completed[0].second, archive->GetFileStatus("new.txt"));
    EXPECT_NE(completed[0].second.storedSize, 0u);

    // A file system with no source file lists nothing, and so does an archive with no entries.
    EXPECT_TRUE(TSharedPtr<TArchiveFileSystem>(new TArchiveFileSystem())->ListEntries().empty());
    WritePythonZip(directory.Path() / "empty.zip", {});
    EXPECT_TRUE(OpenArchive("empty.zip")->ListEntries().empty());
}

TEST_F(ArchiveFileSystemTest, SavingKeepsEveryEntryAndReplacesRewrittenOnes)
{
    WritePythonZip(directory.Path() / "a.zip",
                   {{"a.txt", "alpha", true}, {"dir/", ""}, {"dir/b.bin", BinaryContent(5000)}});
    const auto archive = OpenArchive("a.zip");
    Write(*archive, "new1.txt", "first new");
    Write(*archive, "sub/new2.bin", BinaryContent(700));
    // The first read after writing completes the archive, so this read and the ones after it come
    // from the new file.
    EXPECT_EQ(Read(*archive, "new1.txt"), "first new") << "a read completes the written archive";
    EXPECT_EQ(Read(*archive, "sub/new2.bin"), BinaryContent(700));
    EXPECT_EQ(Read(*archive, "a.txt"), "alpha");
    EXPECT_EQ(Read(*archive, "dir/b.bin"), BinaryContent(5000));
    EXPECT_TRUE(archive->IsExists("dir/"));
    // The completed file must pass the external tool's integrity check.
    EXPECT_TRUE(PassesUnzipTest(PathOf("a.zip")));

    Write(*archive, "A.TXT", "replaced");
    // Reset also completes a pending write, without any read.
    archive->Reset();
    EXPECT_EQ(Read(*archive, "a.txt"), "replaced");
    const auto names = ListEntries(PathOf("a.zip"));
    // 5 entries: A.TXT, which replaces a.txt, then dir/, dir/b.bin, new1.txt and sub/new2.bin.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(Count(names, "A.TXT"), 1);
    // The replacing entry is stored under the name last written, A.TXT.
    EXPECT_EQ(Count(names, "a.txt"), 0);
    for (const char* kept : {"dir/", "dir/b.bin", "new1.txt", "sub/new2.bin"})
    {
        EXPECT_EQ(Count(names, kept), 1) << kept;
    }
    EXPECT_TRUE(PassesUnzipTest(PathOf("a.zip")));
    // Extracting with the external tool checks that the copied entry's data survived, not only its
    // name.
    EXPECT_EQ(Testing::ExtractEntry(PathOf("a.zip"), "dir/b.bin"), BinaryContent(5000));
}

TEST_F(ArchiveFileSystemTest, WritingIntoArchivesOfOtherToolsKeepsTheirEntries)
{
    const std::string texture = BinaryContent(3000);
    directory.Write("staging/readme.txt", "hello\r\nworld\n");
    directory.Write("staging/textures/rock.ted", texture);
    const auto staging = directory.Path() / "staging";
    ASSERT_EQ(
        RunProgram({"zip", "-q", "-r", PathOf("infozip.zip"), "readme.txt", "textures"}, staging),
        0);
    // Data read from a pipe is followed by a descriptor that holds its sizes.
    ASSERT_EQ(RunProgram({"sh", "-c", "printf 'piped data' | zip -q " + PathOf("piped.zip") + " -"},
                         staging),
              0);
    WritePythonZip(
        directory.Path() / "python.zip",
        {{"readme.txt", "hello", true}, {"textures/", ""}, {"textures/rock.ted", texture}});
    for (const char* name : {"infozip.zip", "piped.zip", "python.zip"})
    {
        SCOPED_TRACE(name);
        const auto before = ListEntries(PathOf(name));
        std::vector<std::string> contents;
        for (const std::string& entry : before)
        {
            contents.push_back(Testing::ExtractEntry(PathOf(name), entry));
        }
        const auto archive = OpenArchive(name);
        Write(*archive, "added.txt", "added");
        // Reset completes the write, so the file on disk can be inspected.
        archive->Reset();
        EXPECT_TRUE(PassesUnzipTest(PathOf(name)));
        auto after = ListEntries(PathOf(name));
        // The added entry comes first, followed by the old entries in their old order and with
        // their old bytes.
        EXPECT_EQ(after.front(), "added.txt");
        after.erase(after.begin());
        EXPECT_EQ(after, before);
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            EXPECT_EQ(Testing::ExtractEntry(PathOf(name), before[i]), contents[i]) << before[i];
        }
    }
}

TEST_F(ArchiveFileSystemTest, AnEntryThatCannotBeCopiedKeepsTheOldArchive)
{
    // minizip has no LZMA; an encrypted entry followed by a descriptor cannot lose it.
    ASSERT_EQ(RunProgram({Testing::Python(), "-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr('a.txt', b'alpha')\n"
                          "    z.writestr('packed.bin', b'x' * 100, zipfile.ZIP_LZMA)\n",
                          PathOf("lzma.zip")}),
              0);
    directory.Write("staging/a.txt", "alpha");
    directory.Write("staging/packed.bin", "secret");
    // secret.zip gets a.txt unencrypted and packed.bin encrypted with a password. Staging is then
    // removed, so the directory holds only the two archives.
    ASSERT_EQ(
        RunProgram({"zip", "-q", PathOf("secret.zip"), "a.txt"}, directory.Path() / "staging"), 0);
    ASSERT_EQ(RunProgram({"zip", "-q", "-P", "password", PathOf("secret.zip"), "packed.bin"},
                         directory.Path() / "staging"),
              0);
    std::filesystem::remove_all(directory.Path() / "staging");

    for (const char* name : {"lzma.zip", "secret.zip"})
    {
        SCOPED_TRACE(name);
        const std::string original = directory.Read(name);
        const auto archive = OpenArchive(name);
        // The entry that cannot be read already fails when it is opened.
        EXPECT_EQ(ErrorOf([&] { archive->Open("packed.bin", true); }),
                  "packed.bin file open error");

        std::stringbuf log;
        // The logger's sink is swapped to capture the message that names the entry that could not
        // be copied, and the previous sink is restored afterwards.
        std::streambuf* previous = System::GetDefaultLogger().SetSink(&log);
        Write(*archive, "b.txt", "beta");
        const std::string path = archive->GetSourceFile()->GetPath();
        // This open tries to complete the archive and fails, which is reported as a close error on
        // the archive's path.
        EXPECT_EQ(ErrorOf([&] { archive->Open("a.txt", true); }), path + " close zip file error");
        System::GetDefaultLogger().SetSink(previous);
        EXPECT_NE(log.str().find("packed.bin"), std::string::npos) << log.str();

        // The file on disk is byte for byte the old one.
        EXPECT_EQ(directory.Read(name), original);
        EXPECT_EQ(Read(*archive, "a.txt"), "alpha") << "reading goes on with the old archive";
        // b.txt, written by the failed save, is gone.
        EXPECT_FALSE(archive->IsExists("b.txt"));
    }
    // 2 files, lzma.zip and secret.zip, so no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(ArchiveFileSystemTest, TheOldArchiveStaysWholeUntilTheNewOneIsCompleted)
{
    WritePythonZip(directory.Path() / "a.zip", {{"old.txt", "old content"}});
    const auto archive = OpenArchive("a.zip");
    Write(*archive, "new.txt", "new content");
    Write(*archive, "old.txt", "changed");

    // Until completion the file on disk lists old.txt alone and stays a valid zip.
    EXPECT_EQ(ListEntries(PathOf("a.zip")), std::vector<std::string>{"old.txt"});
    EXPECT_TRUE(PassesUnzipTest(PathOf("a.zip")));
    // The answers are about the archive as it will be.
    EXPECT_TRUE(archive->IsExists("NEW.txt"));
    // 11 bytes for "new content". The 7 below is "changed", the pending rewrite, not the 11 bytes
    // of "old content".
    EXPECT_EQ(archive->GetSize("new.txt"), 11u);
    EXPECT_EQ(archive->GetSize("old.txt"), 7u);
    EXPECT_FALSE(archive->IsExists("missing.txt"));
    EXPECT_EQ(archive->GetSize("missing.txt"), 0u);

    // Reset completes the new archive.
    archive->Reset();
    const auto names = ListEntries(PathOf("a.zip"));
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(Count(names, "old.txt"), 1);
    EXPECT_EQ(Read(*archive, "old.txt"), "changed");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary archive is left behind";
}

TEST_F(ArchiveFileSystemTest, AnEntryWrittenTwiceIsStoredOnce)
{
    WritePythonZip(directory.Path() / "a.zip", {{"other", "other"}});
    const auto archive = OpenArchive("a.zip");
    Write(*archive, "x.txt", "first");
    Write(*archive, "X.txt", "second");
    Write(*archive, "x.txt", "third");
    // 5 bytes, those of "third", the last of three writes that used two spellings.
    EXPECT_EQ(archive->GetSize("x.txt"), 5u);
    EXPECT_EQ(Read(*archive, "x.txt"), "third");
    const auto names = ListEntries(PathOf("a.zip"));
    EXPECT_EQ(names.size(), 2u);
    // Stored once, under the lowercase name written last.
    EXPECT_EQ(Count(names, "x.txt"), 1);
    EXPECT_TRUE(PassesUnzipTest(PathOf("a.zip")));
}

TEST_F(ArchiveFileSystemTest, AFailedSaveKeepsTheOldEntry)
{
    WritePythonZip(directory.Path() / "a.zip", {{"keep.txt", "precious"}});
    const auto archive = OpenArchive("a.zip");
    // The exception destroys the save stream during unwinding, and the entry is not replaced.
    try
    {
        auto out = archive->Save("keep.txt", true);
        *out << "half written";
        throw std::runtime_error("writer failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE(archive->IsExists("keep.txt"));
    // 8 bytes, those of "precious".
    EXPECT_EQ(archive->GetSize("keep.txt"), 8u);
    {
        auto out = archive->Save("keep.txt", true);
        *out << "bad";
        // A stream that is in a failed state when it is destroyed is discarded as well.
        out->setstate(std::ios_base::failbit);
    }
    // A later good write still succeeds, and completing the archive keeps the old keep.txt.
    Write(*archive, "other.txt", "fine");
    EXPECT_EQ(Read(*archive, "keep.txt"), "precious");
    EXPECT_EQ(Read(*archive, "other.txt"), "fine");
    const auto names = ListEntries(PathOf("a.zip"));
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(Count(names, "keep.txt"), 1);
    EXPECT_TRUE(PassesUnzipTest(PathOf("a.zip")));
}

TEST_F(ArchiveFileSystemTest, StreamsOfOneDirectionBlockTheOther)
{
    WritePythonZip(directory.Path() / "a.zip", {{"a.txt", "alpha"}});
    const auto archive = OpenArchive("a.zip");
    const std::string path = archive->GetSourceFile()->GetPath();
    {
        auto in = archive->Open("a.txt", true);
        EXPECT_EQ(in->get(), 'a');
        // A save is refused while a read stream is open, and so is Reset, while the reader carries
        // on.
        EXPECT_EQ(ErrorOf([&] { archive->Save("b.txt", true); }),
                  path + " cannot be written while entries are open for reading");
        EXPECT_EQ(ErrorOf([&] { archive->Reset(); }),
                  path + " cannot be replaced while streams are open on it");
        EXPECT_EQ(ReadAll(*in), "lpha") << "the reader goes on untouched";
    }
    {
        auto out = archive->Save("b.txt", true);
        *out << "beta";
        // While an entry is being written, reads, a second save and a change of source file are
        // all refused.
        EXPECT_EQ(ErrorOf([&] { archive->Open("a.txt", true); }),
                  path + " cannot be read while b.txt is being written");
        EXPECT_EQ(ErrorOf([&] { archive->Save("c.txt", true); }),
                  "c.txt cannot be written while b.txt is being written in " + path);
        EXPECT_EQ(ErrorOf([&] { archive->SetSourceFile(PathOf("a.zip")); }),
                  path + " cannot be replaced while streams are open on it");
        *out << " continued";
    }
    EXPECT_EQ(Read(*archive, "b.txt"), "beta continued");
    EXPECT_EQ(Read(*archive, "a.txt"), "alpha");
}

TEST_F(ArchiveFileSystemTest, ResetSeesAnArchiveReplacedOnDisk)
{
    WritePythonZip(directory.Path() / "a.zip", {{"a.txt", "one"}});
    const auto archive = OpenArchive("a.zip");
    EXPECT_EQ(Read(*archive, "a.txt"), "one");
    WritePythonZip(directory.Path() / "b.zip", {{"a.txt", "two"}, {"b.txt", "new"}});
    // rename replaces a.zip on disk, but the open archive keeps reading the old file until Reset.
    std::filesystem::rename(PathOf("b.zip"), PathOf("a.zip"));
    EXPECT_FALSE(archive->IsExists("b.txt")) << "the open archive is the old file";
    archive->Reset();
    EXPECT_EQ(Read(*archive, "a.txt"), "two");
    EXPECT_TRUE(archive->IsExists("b.txt"));
}

TEST_F(ArchiveFileSystemTest, StreamsKeepTheFileSystemAlive)
{
    WritePythonZip(directory.Path() / "a.zip", {{"a.txt", "alpha"}});
    std::unique_ptr<std::istream> in;
    {
        const auto archive = OpenArchive("a.zip");
        in = archive->Open("a.txt", false);
    }
    EXPECT_EQ(ReadAll(*in), "alpha");
}

TEST_F(ArchiveFileSystemTest, ArchivesWithoutEntries)
{
    WritePythonZip(directory.Path() / "python.zip", {});
    const auto empty = OpenArchive("python.zip");
    EXPECT_FALSE(empty->IsExists("a.txt"));
    EXPECT_EQ(empty->GetSize("a.txt"), 0u);
    // Opening a missing entry throws, while the queries above only answer false or 0.
    EXPECT_EQ(ErrorOf([&] { empty->Open("a.txt", true); }), "a.txt does not exist");
    Write(*empty, "a.txt", "alpha");
    EXPECT_EQ(Read(*empty, "a.txt"), "alpha");
    EXPECT_TRUE(PassesUnzipTest(PathOf("python.zip")));

    TSharedPtr<TArchiveFileSystem> created(new TArchiveFileSystem());
    // CreateSourceFile writes a new empty archive at once, 22 bytes long.
    created->CreateSourceFile(PathOf("new.pakz"));
    EXPECT_EQ(created->GetSourceFileName(), PathOf("new.pakz"));
    EXPECT_FALSE(created->IsExists("a.txt"));
    EXPECT_EQ(std::filesystem::file_size(PathOf("new.pakz")), 22u) << "only the end record";
    Write(*created, "dir/b.txt", "beta");
    created->Reset();
    EXPECT_EQ(ListEntries(PathOf("new.pakz")), std::vector<std::string>{"dir/b.txt"});
    EXPECT_TRUE(PassesUnzipTest(PathOf("new.pakz")));

    TSharedPtr<TArchiveFileSystem> other(new TArchiveFileSystem());
    // It refuses to overwrite an existing file, and it fails with an open error when the directory
    // is missing.
    EXPECT_EQ(ErrorOf([&] { other->CreateSourceFile(PathOf("new.pakz")); }),
              PathOf("new.pakz") + " already exists");
    EXPECT_EQ(ErrorOf([&] { other->CreateSourceFile(PathOf("no/such/dir.pakz")); }),
              PathOf("no/such/dir.pakz") + " open zip file error");
}

TEST_F(ArchiveFileSystemTest, FailureMessages)
{
    WritePythonZip(directory.Path() / "a.zip", {{"a.txt", "alpha"}});
    directory.Write("garbage.zip", std::string(100, 'x'));
    const auto archive = OpenArchive("a.zip");
    TSharedPtr<TArchiveFileSystem> none(new TArchiveFileSystem());
    const struct
    {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[] { TSharedPtr<TArchiveFileSystem>(new TArchiveFileSystem("")); },
         "Source file cannot be empty!"},
        {[&] { none->SetSourceFile(PathOf("missing.zip")); },
         PathOf("missing.zip") + " open unzip file error"},
        {[&] { none->SetSourceFile(PathOf("garbage.zip")); },
         PathOf("garbage.zip") + " open unzip file error"},
        {[&] { archive->Open("b.txt", true); }, "b.txt does not exist"},
        {[&] { archive->Save("", true); }, " new file open error"},
        {[&] { none->Open("a.txt", true); }, "File a.txt open error"},
        {[&] { none->Save("a.txt", true); }, "File a.txt save error"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ErrorOf(c.action), c.message);
    }
    // With no source file every query answers as missing: false, a size of 0 and a time of 0.
    EXPECT_FALSE(none->IsExists("a.txt"));
    EXPECT_EQ(none->GetSize("a.txt"), 0u);
    EXPECT_EQ(none->GetLastModificationTime("a.txt"), 0);
}

TEST_F(ArchiveFileSystemTest, AFailedSetSourceFileKeepsThePreviousArchive)
{
    WritePythonZip(directory.Path() / "a.zip", {{"a.txt", "alpha"}});
    const auto archive = OpenArchive("a.zip");
    EXPECT_EQ(ErrorOf([&] { archive->SetSourceFile(PathOf("missing.zip")); }),
              PathOf("missing.zip") + " open unzip file error");
    // The failed call leaves both the source name and the readable entries as they were.
    EXPECT_EQ(archive->GetSourceFileName(), PathOf("a.zip"));
    EXPECT_EQ(Read(*archive, "a.txt"), "alpha");
}

TEST_F(ArchiveFileSystemTest, ResourcesSaveIntoTheArchiveAndLoadFromIt)
{
    WritePythonZip(directory.Path() / "a.zip", {{"a.txt", "alpha"}});
    // An old time, 1000 seconds after the epoch, so a later change of the archive's time can be
    // detected.
    utimbuf old{1000, 1000};
    ASSERT_EQ(::utime(PathOf("a.zip").c_str(), &old), 0);
    const auto archive = OpenArchive("a.zip");
    TSharedPtr<Testing::TTextResourceManager> manager(
        new Testing::TTextResourceManager(TSharedPtr<TFileSystem>(archive)));
    const auto a = manager->GetText("a.txt");
    a->LoadLock();
    EXPECT_EQ(a->text, "alpha");
    a->LoadUnlock();

    TSharedPtr<Testing::TTextResource> b(new Testing::TTextResource());
    b->text = "beta";
    // Save writes through the manager into the archive, and the manager then hands out this same
    // object for b.txt.
    b->Save(manager.Get(), "b.txt");
    EXPECT_EQ(manager->GetText("b.txt"), b);
    EXPECT_EQ(archive->GetSize("b.txt"), 4u);

    // Loading again completes the written archive; its new time then resets the file system.
    a->Unload();
    a->LoadLock();
    EXPECT_EQ(a->text, "alpha");
    a->LoadUnlock();
    EXPECT_EQ(manager->GetText("a.txt"), a);
    // Completing the archive changed its time, and that change unloaded a.
    EXPECT_FALSE(a->IsLoaded()) << "the changed archive unloaded it";
    EXPECT_NE(archive->GetLastModificationTime("a.txt"), 1000);
    const auto names = ListEntries(PathOf("a.zip"));
    // b.txt comes first because saved entries precede the kept ones.
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "a.txt"}));
}

// Offsets into a one-entry archive that Python wrote: the local header, then the data.
class CorruptArchiveTest : public ArchiveFileSystemTest
{
protected:
    // Returns the raw archive bytes so a test can damage them and Store them back.
    std::string MakeArchive(const std::string& content, bool stored)
    {
        WritePythonZip(directory.Path() / "a.zip", {{"data.bin", content, stored}});
        return directory.Read("a.zip");
    }

    void Store(const std::string& bytes) { directory.Write("a.zip", bytes); }

    // A deflated entry of 20,000 bytes whose compressed data is overwritten near its start.
    void StoreDamagedDeflateData()
    {
        std::string bytes = MakeArchive(BinaryContent(20000), false);
        // 30 bytes of fixed local header plus the 8 bytes of "data.bin". The damage starts 100
        // bytes into the compressed data and covers 300 bytes.
        const std::size_t data = 30 + 8; // local header and name
        for (std::size_t i = data + 100; i < data + 400; ++i)
        {
            bytes[i] = static_cast<char>(0xff);
        }
        Store(bytes);
    }

    static std::size_t CentralRecord(const std::string& bytes)
    {
        // Finds the central directory record's signature; with one entry, that is the entry's own
        // record.
        return bytes.find(std::string("PK\x01\x02", 4));
    }

    static void PutUInt32(std::string& bytes, std::size_t at, unsigned int value)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Little-endian, the way zip stores its fields: 6000 becomes 70 17 00 00.
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
        }
    }

    // The error reading the whole entry meets, through the iterator and through read().
    std::pair<std::string, std::string> ReadErrors()
    {
        const auto archive = OpenArchive("a.zip");
        const std::string byIterator = ErrorOf([&] { Read(*archive, "data.bin"); });
        const std::string byRead = ErrorOf(
            [&]
            {
                auto in = archive->Open("data.bin", true);
                // 100000 bytes is more than any entry here holds, so a single read() reaches the
                // end.
                std::string content(100000, '\0');
                in->read(content.data(), static_cast<std::streamsize>(content.size()));
            });
        return {byIterator, byRead};
    }
};

TEST_F(CorruptArchiveTest, ChecksumMismatch)
{
    const std::string content = BinaryContent(2000);
    std::string bytes = MakeArchive(content, true);
    // Flips one bit 1500 bytes into the stored data, so only the CRC check can notice.
    bytes[bytes.find(content) + 1500] ^= 0x20;
    Store(bytes);
    const auto errors = ReadErrors();
    EXPECT_EQ(errors.first, "data.bin CRC error");
    EXPECT_EQ(errors.second, "data.bin CRC error");

    // A reader that stops at the last byte never meets the end: the read that would deliver the
    // entry's last bytes fails instead, and closing has nothing more to report.
    const auto archive = OpenArchive("a.zip");
    std::string all(2000, '\0');
    {
        // Built directly on the archive rather than through Open, this stream reports failure
        // through its state. bad() is set, nothing is counted, and ErrorOf yields "no error"
        // because Close throws nothing.
        Zlib::TUnZipStream in(archive, "data.bin", std::ios_base::in | std::ios_base::binary);
        in.read(all.data(), 2000);
        EXPECT_TRUE(in.bad());
        EXPECT_EQ(in.gcount(), 0);
        EXPECT_EQ(ErrorOf([&] { in.Close(); }), "no error");
    }
    std::stringbuf log;
    std::streambuf* previous = System::GetDefaultLogger().SetSink(&log);
    {
        auto in = archive->Open("data.bin", true);
        // Through Open, the same read throws the CRC error, and the log stays empty.
        EXPECT_EQ(ErrorOf([&] { in->read(all.data(), 2000); }), "data.bin CRC error");
    }
    System::GetDefaultLogger().SetSink(previous);
    EXPECT_EQ(log.str(), "");
}

// Damage meets a reader the same way when other readers of the archive take turns with it, and
// leaves their bytes whole.
TEST_F(CorruptArchiveTest, DamageSurfacesTheSameWhileReadersTakeTurns)
{
    const std::string content = BinaryContent(20000);
    // By the prefix property these are bytes 5000 to 29999 of the sequence. good.bin is deflated,
    // so its bytes never appear raw in the file, and the find below lands on data.bin.
    const std::string good = BinaryContent(30000).substr(5000);
    WritePythonZip(directory.Path() / "a.zip",
                   {{"data.bin", content, true}, {"good.bin", good, false}});
    std::string bytes = directory.Read("a.zip");
    // Flips one bit 15000 bytes into data.bin's stored data.
    bytes[bytes.find(content) + 15000] ^= 0x20;
    Store(bytes);
    const auto archive = OpenArchive("a.zip");
    const std::string alone = ErrorOf([&] { Read(*archive, "data.bin"); });
    EXPECT_EQ(alone, "data.bin CRC error");

    auto damaged = archive->Open("data.bin", true);
    auto whole = archive->Open("good.bin", true);
    auto again = archive->Open("data.bin", true);
    std::string read;
    std::string block(1000, '\0');
    std::string error = "no error";
    // Each round reads 1000 bytes of good.bin, 1000 bytes of the damaged entry until the first
    // failure, and 10 bytes of the second damaged reader, so the three streams interleave on one
    // archive.
    while (whole->read(block.data(), 1000) || whole->gcount() > 0)
    {
        read.append(block.data(), static_cast<std::size_t>(whole->gcount()));
        if (error == "no error")
        {
            error = ErrorOf([&] { damaged->read(block.data(), 1000); });
        }
        again->read(block.data(), 10);
    }
    EXPECT_EQ(read, good);
    EXPECT_EQ(error, alone);
    EXPECT_EQ(ErrorOf([&] { ReadAll(*again); }), alone);
}

TEST_F(CorruptArchiveTest, DamagedDeflateData)
{
    StoreDamagedDeflateData();
    const auto errors = ReadErrors();
    // Overwritten deflate data may fail to decompress or may decode into wrong bytes that the CRC
    // catches. Either error is accepted, but both read paths must report the same one.
    EXPECT_TRUE(errors.first == "data.bin read error" || errors.first == "data.bin CRC error")
        << errors.first;
    EXPECT_EQ(errors.second, errors.first);
}

TEST_F(CorruptArchiveTest, SeekingToTheEndDecompressesNothing)
{
    StoreDamagedDeflateData();
    const auto archive = OpenArchive("a.zip");
    auto in = archive->Open("data.bin", true);
    // The size comes from the archive's directory: the damage is met only by reading.
    in->seekg(0, std::ios_base::end);
    EXPECT_EQ(in->tellg(), 20000);
    in->seekg(-10, std::ios_base::end);
    EXPECT_EQ(in->tellg(), 19990);
    in->seekg(0);
    // Seeking leaves the stream good, and the damage surfaces only in the read below.
    EXPECT_TRUE(in->good());
    std::string all(100000, '\0');
    const std::string error = ErrorOf([&] { in->read(all.data(), 100000); });
    EXPECT_TRUE(error == "data.bin read error" || error == "data.bin CRC error") << error;
}

TEST_F(CorruptArchiveTest, EntryShorterThanItsRecordedSize)
{
    std::string bytes = MakeArchive(std::string(5000, 'z'), false);
    PutUInt32(bytes, 22, 6000);                        // uncompressed size in the local header
    PutUInt32(bytes, CentralRecord(bytes) + 24, 6000); // and in the directory
    Store(bytes);
    const auto archive = OpenArchive("a.zip");
    // GetSize reports the forged 6000, but reading runs out after 5000 bytes and fails with a read
    // error.
    EXPECT_EQ(archive->GetSize("data.bin"), 6000u);
    const auto errors = ReadErrors();
    EXPECT_EQ(errors.first, "data.bin read error");
    EXPECT_EQ(errors.second, "data.bin read error");
}

TEST_F(CorruptArchiveTest, BrokenDirectoryOrTruncatedFile)
{
    const std::string bytes = MakeArchive(BinaryContent(3000), false);
    std::string badDirectory = bytes;
    // Index 2 is the third signature byte, so "PK\x01\x02" becomes "PK\x09\x02" and opening the
    // archive fails.
    badDirectory[CentralRecord(bytes) + 2] = 9;
    std::string badOffset = bytes;
    PutUInt32(badOffset, CentralRecord(bytes) + 42, 1000000); // local header offset
    const struct
    {
        std::string bytes;
        std::string message;
    } cases[] = {
        {bytes.substr(0, bytes.size() / 2), PathOf("a.zip") + " open unzip file error"},
        {badDirectory, PathOf("a.zip") + " open unzip file error"},
        {badOffset, "data.bin file open error"},
    };
    for (const auto& c : cases)
    {
        Store(c.bytes);
        EXPECT_EQ(ErrorOf([&] { Read(*OpenArchive("a.zip"), "data.bin"); }), c.message);
    }
}

} // namespace
} // namespace Resource
} // namespace Quarvo
