// The directory file system's fallback to the "res.pakz" archive beside a missing file.
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestResource.h"
#include "TestSupport/ZipTools.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Testing::ErrorOf;
using Testing::ReadAll;
using Testing::TCurrentDirectory;

using Testing::TTempDirectory;
using Testing::WritePythonZip;

class RawFileSystemArchiveTest : public ::testing::Test
{
protected:
    void WriteArchive(const std::string& relative, const std::vector<Testing::TZipEntry>& entries)
    {
        const auto path = directory.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        // Written beside and renamed, as a game update would replace it.
        WritePythonZip(path.string() + ".new", entries);
        // rename replaces the old archive in one step, so no reader ever meets a half-written one.
        std::filesystem::rename(path.string() + ".new", path);
    }

    TSharedPtr<TRawFileSystem> MakeFileSystem() const
    {
        return TSharedPtr<TRawFileSystem>(new TRawFileSystem(directory.Root()));
    }

    TTempDirectory directory;
};

TEST_F(RawFileSystemArchiveTest, ALooseFileWinsAndLeavesTheArchiveAlone)
{
    // This res.pakz is not a zip, so any call that needed it would fail. a.txt being served shows
    // the loose file is found without opening the archive.
    directory.Write("res.pakz", "not an archive at all");
    directory.Write("a.txt", "loose");
    const auto fileSystem = MakeFileSystem();
    EXPECT_TRUE(fileSystem->IsExists("a.txt"));
    EXPECT_EQ(fileSystem->GetSize("a.txt"), 5u);
    EXPECT_EQ(ReadAll(*fileSystem->Open("a.txt", true)), "loose");
    // A missing file needs the archive, whose error reaches the caller.
    const std::string expected = directory.Root() + "res.pakz open unzip file error";
    EXPECT_EQ(ErrorOf([&] { fileSystem->IsExists("b.txt"); }), expected);
    EXPECT_EQ(ErrorOf([&] { fileSystem->Open("b.txt", true); }), expected);

    // Once a valid archive replaces the broken one, b.txt is found, so the earlier failure was not
    // kept.
    WriteArchive("res.pakz", {{"a.txt", "archived"}, {"b.txt", "only archived"}});
    EXPECT_EQ(ReadAll(*fileSystem->Open("a.txt", true)), "loose");
    EXPECT_EQ(ReadAll(*fileSystem->Open("B.TXT", true)), "only archived")
        << "entry names ignore case";
}

TEST_F(RawFileSystemArchiveTest, AFileOnlyInTheArchiveOfItsDirectory)
{
    WriteArchive("textures/res.pakz", {{"rock.ted", "rock\r\nheights"}, {"sub/deep.ted", "x"}});
    WriteArchive("res.pakz", {{"top.ted", "top"}});
    const auto fileSystem = MakeFileSystem();

    EXPECT_TRUE(fileSystem->IsExists("textures/rock.ted"));
    // 13 is the byte count of "rock\r\nheights" as stored; archive entries report 0 as their
    // modification time.
    EXPECT_EQ(fileSystem->GetSize("textures/rock.ted"), 13u);
    EXPECT_EQ(fileSystem->GetLastModificationTime("textures/rock.ted"), 0);
    EXPECT_EQ(ReadAll(*fileSystem->Open("textures/rock.ted", true)), "rock\r\nheights");
    // With false as the second argument, the entry's \r\n comes back as \n; with true the bytes
    // come as stored.
    EXPECT_EQ(ReadAll(*fileSystem->Open("textures/rock.ted", false)), "rock\nheights");
    EXPECT_TRUE(fileSystem->IsExists("top.ted"));

    // Only the file's own directory is searched, and the archive only by the bare name.
    const struct
    {
        const char* id;
        const char* error;
    } missing[] = {
        {"textures/top.ted", "top.ted does not exist"},
        {"textures/sub/deep.ted", "File textures/sub/deep.ted open error"},
        {"textures/deep.ted", "deep.ted does not exist"},
        {"rock.ted", "rock.ted does not exist"},
        {"other/rock.ted", "File other/rock.ted open error"},
    };
    // When the file's directory holds an archive, the error names the bare file looked up in it;
    // otherwise it is the open error of the file itself, as for textures/sub and other.
    for (const auto& file : missing)
    {
        EXPECT_FALSE(fileSystem->IsExists(file.id)) << file.id;
        EXPECT_EQ(fileSystem->GetSize(file.id), 0u) << file.id;
        EXPECT_EQ(ErrorOf([&] { fileSystem->Open(file.id, true); }), file.error);
    }
}

TEST_F(RawFileSystemArchiveTest, SavingWritesALooseFileBesideTheArchive)
{
    WriteArchive("res.pakz", {{"a.txt", "archived"}});
    const std::string archiveBytes = directory.Read("res.pakz");
    const auto fileSystem = MakeFileSystem();
    EXPECT_EQ(ReadAll(*fileSystem->Open("a.txt", true)), "archived");
    {
        auto out = fileSystem->Save("a.txt", true);
        *out << "saved";
    }
    EXPECT_EQ(directory.Read("a.txt"), "saved");
    // The archive's bytes are unchanged: saving wrote a loose a.txt, which then wins over the
    // entry.
    EXPECT_EQ(directory.Read("res.pakz"), archiveBytes);
    EXPECT_EQ(ReadAll(*fileSystem->Open("a.txt", true)), "saved");
    // The loose file has a real modification time, unlike the entry's 0.
    EXPECT_NE(fileSystem->GetLastModificationTime("a.txt"), 0);
}

TEST_F(RawFileSystemArchiveTest, DirectoryFileSystemsShareOneCacheThatFollowsTheArchiveFile)
{
    WriteArchive("res.pakz", {{"a.txt", "one"}});
    const auto first = MakeFileSystem();
    EXPECT_EQ(ReadAll(*first->Open("a.txt", true)), "one");
    const auto second = MakeFileSystem();
    std::unique_ptr<std::istream> open = second->Open("a.txt", true);

    // A replaced archive is opened again, except while a stream still reads the old one.
    WriteArchive("res.pakz", {{"a.txt", "two"}});
    // first and second are separate file systems, yet first still reads "one" while second's
    // stream is open, so both use the same cached archive.
    EXPECT_EQ(ReadAll(*first->Open("a.txt", true)), "one");
    EXPECT_EQ(ReadAll(*open), "one") << "an open stream keeps its archive";
    open.reset();
    // With the last stream on the old archive closed, the next open picks up the replaced file.
    EXPECT_EQ(ReadAll(*first->Open("a.txt", true)), "two");
    EXPECT_EQ(ReadAll(*second->Open("a.txt", true)), "two");

    // The same archive spelt differently is another cache entry.
    auto spelt = MakeFileSystem();
    EXPECT_EQ(ReadAll(*spelt->Open("./a.txt", true)), "two");
    WriteArchive("res.pakz", {{"a.txt", "three"}});
    spelt = nullptr;
    // first reads the third archive once no stream is left open on the second.
    EXPECT_EQ(ReadAll(*first->Open("a.txt", true)), "three");
}

TEST_F(RawFileSystemArchiveTest, AnEmptyRootUsesTheArchiveOfTheCurrentDirectory)
{
    WriteArchive("x/res.pakz", {{"a.txt", "in x"}});
    WriteArchive("y/res.pakz", {{"a.txt", "in y"}});
    // With no root, identifiers resolve against the current directory at each call, so the archive
    // used moves with it.
    const TSharedPtr<TRawFileSystem> fileSystem(new TRawFileSystem());
    {
        const TCurrentDirectory cwd(directory.Path() / "x");
        EXPECT_EQ(ReadAll(*fileSystem->Open("a.txt", true)), "in x");
    }
    const TCurrentDirectory cwd(directory.Path() / "y");
    EXPECT_EQ(ReadAll(*fileSystem->Open("a.txt", true)), "in y");
}

TEST_F(RawFileSystemArchiveTest, ResourcesLoadFromTheArchive)
{
    WriteArchive("data/res.pakz", {{"note.txt", "from the archive"}});
    TSharedPtr<Testing::TTextResourceManager> manager(
        new Testing::TTextResourceManager(TSharedPtr<TFileSystem>(MakeFileSystem())));
    const auto note = manager->GetText("data/note.txt");
    // 16 is the length of "from the archive", taken from the entry before the resource is loaded.
    EXPECT_EQ(note->GetSize(), 16u);
    note->LoadLock();
    EXPECT_EQ(note->text, "from the archive");
    note->LoadUnlock();
    // A name that is neither loose nor in the archive fails at GetText, before any load.
    EXPECT_THROW(manager->GetText("data/other.txt"), TResourceNotFoundException);
}

TEST_F(RawFileSystemArchiveTest, AnEntryNamedToClimbOutIsNotServedAndNothingOutsideIs)
{
    // The identifier of such an entry, "..\evil.gan" being "../evil.gan", names the file beside
    // the root: neither that file nor the entry is served.
    directory.Write("evil.gan", "outside the root");
    WriteArchive("root/res.pakz", {{"..\\evil.gan", "the entry"}, {"good.gan", "good"}});
    TSharedPtr<TRawFileSystem> fileSystem(new TRawFileSystem(directory.Root() + "root/"));
    // Backslash counts as a separator, and "sub/../../evil.gan" reduces to "../evil.gan", so all
    // three spellings fail the same way.
    for (const char* id : {"..\\evil.gan", "../evil.gan", "sub/../../evil.gan"})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(fileSystem->IsExists(id));
        EXPECT_EQ(fileSystem->GetSize(id), 0u);
        EXPECT_THROW(fileSystem->Open(id, true), std::runtime_error);
    }
    // The archive stays usable for its other entries.
    EXPECT_EQ(ReadAll(*fileSystem->Open("good.gan", true)), "good");
}

} // namespace
} // namespace Resource
} // namespace Quarvo
