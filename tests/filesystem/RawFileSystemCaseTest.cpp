// Identifiers ignore letter case in the directory file system, on a disk that does not.
#include <Quarvo/Resource.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/ZipTools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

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
using Testing::TTempDirectory;

class RawFileSystemCaseTest : public ::testing::Test
{
protected:
    std::vector<std::string> Names(const std::string& relative) const
    {
        // directory_iterator gives no fixed order, so the names are sorted before comparing.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path() / relative))
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempDirectory directory;
    // Declared after directory, so directory.Root() is ready when the file system is built.
    TSharedPtr<TRawFileSystem> fileSystem{new TRawFileSystem(directory.Root())};
};

TEST_F(RawFileSystemCaseTest, TheOneNameThatDiffersInCaseIsUsed)
{
    const auto file = directory.Write("Data/door.gan", "door");
    utimbuf times{1234567, 1234567};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
    struct stat onDisk
    {
    };
    // stat of the written file gives the inode that every spelling below must report.
    ASSERT_EQ(::stat(file.c_str(), &onDisk), 0);
    // The last spelling also has a "." segment, which is dropped before names are matched.
    for (const char* id : {"Data/door.gan", "data/Door.gan", "DATA/DOOR.GAN", "data/./DOOR.gan"})
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(fileSystem->IsExists(id));
        EXPECT_EQ(fileSystem->GetSize(id), 4u);
        EXPECT_EQ(fileSystem->GetLastModificationTime(id), 1234567);
        EXPECT_EQ(fileSystem->GetFileStatus(id).inode, onDisk.st_ino);
        EXPECT_EQ(ReadAll(*fileSystem->Open(id, true)), "door");
    }
    EXPECT_FALSE(fileSystem->IsExists("data/doors.gan"));
    EXPECT_EQ(ErrorOf([&] { fileSystem->Open("Datas/door.gan", true); }),
              "File Datas/door.gan open error");
    // Outside the root nothing is looked for, whatever the case.
    EXPECT_FALSE(fileSystem->IsExists("../DATA/door.gan"));
    EXPECT_EQ(ErrorOf([&] { fileSystem->Open("../Data/door.gan", true); }),
              "File ../Data/door.gan is outside the file system's root");
}

TEST_F(RawFileSystemCaseTest, SeveralMatchesAreAnErrorNamingThem)
{
    directory.Write("door.gan", "lower");
    directory.Write("DOOR.gan", "upper");
    directory.Write("Sub/a.txt", "a");
    directory.Write("sub/b.txt", "b");
    // SUB/a.txt is ambiguous already at the directory: Sub and sub both match SUB, although only
    // Sub holds a.txt.
    const std::string root = directory.Root();
    const struct
    {
        const char* id;
        std::string message;
    } cases[] = {
        {"Door.gan",
         "File Door.gan matches several files: " + root + "DOOR.gan, " + root + "door.gan"},
        {"SUB/a.txt", "File SUB/a.txt matches several files: " + root + "Sub, " + root + "sub"},
    };
    // The expected lists read "DOOR.gan, door.gan" and "Sub, sub", uppercase first as in byte
    // order, and each call below must give that same message.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Every kind of access, Save included, throws on an ambiguous name instead of picking one.
        const std::function<void()> calls[] = {
            [&] { fileSystem->IsExists(c.id); },
            [&] { fileSystem->GetSize(c.id); },
            [&] { fileSystem->GetLastModificationTime(c.id); },
            [&] { fileSystem->GetFileStatus(c.id); },
            [&] { fileSystem->Open(c.id, true); },
            [&] { fileSystem->Save(c.id, true); },
        };
        for (const auto& call : calls)
        {
            EXPECT_EQ(ErrorOf(call), c.message);
        }
    }
    // Exact names are found first.
    EXPECT_EQ(ReadAll(*fileSystem->Open("door.gan", true)), "lower");
    EXPECT_EQ(ReadAll(*fileSystem->Open("DOOR.gan", true)), "upper");
    EXPECT_EQ(ReadAll(*fileSystem->Open("sub/b.txt", true)), "b");
    // The exact directory Sub is taken, and it has no b.txt, so sub/b.txt is not reached through
    // it.
    EXPECT_FALSE(fileSystem->IsExists("Sub/b.txt"));
}

TEST_F(RawFileSystemCaseTest, SaveWritesToTheMatchElseToTheNameAsGiven)
{
    directory.Write("Data/door.gan", "old");
    *fileSystem->Save("DATA/Door.gan", true) << "new";
    *fileSystem->Save("data/New.gan", true) << "created";
    // The existing Data/door.gan was overwritten, and New.gan was created inside the matched Data
    // with its own spelling.
    EXPECT_EQ(directory.Read("Data/door.gan"), "new");
    EXPECT_EQ(directory.Read("Data/New.gan"), "created");
    EXPECT_EQ(Names("Data"), (std::vector<std::string>{"New.gan", "door.gan"}));
    // No second directory was made for "DATA" or "data".
    EXPECT_EQ(Names(""), (std::vector<std::string>{"Data"}));
    // A missing directory is not created, and the error carries the system's reason.
    EXPECT_EQ(ErrorOf([&] { fileSystem->Save("Missing/x.gan", true); }),
              "File Missing/x.gan save error: no such file or directory");
}

TEST_F(RawFileSystemCaseTest, TheArchiveOfTheDirectoryFoundWithoutCaseServesWhatIsMissing)
{
    std::filesystem::create_directories(directory.Path() / "sub");
    Testing::WritePythonZip(directory.Path() / "sub/res.pakz",
                            {{"x.gan", "in the archive"}, {"y.gan", "in the archive too"}});
    directory.Write("sub/Y.GAN", "loose");
    // SUB matches sub, whose archive then serves x.gan; 14 is the length of "in the archive".
    EXPECT_EQ(ReadAll(*fileSystem->Open("SUB/x.gan", true)), "in the archive");
    EXPECT_EQ(fileSystem->GetSize("Sub/X.gan"), 14u);
    // A loose file of the name wins over the archive's entry, whatever the case.
    EXPECT_EQ(ReadAll(*fileSystem->Open("Sub/y.gan", true)), "loose");
    // 5 is the length of the loose "loose", not of the entry's 18 bytes.
    EXPECT_EQ(fileSystem->GetSize("sub/y.gan"), 5u);
}

TEST_F(RawFileSystemCaseTest, ManagersLoadWhatTheIdentifierNamesInAnotherCase)
{
    const std::filesystem::path sample = std::filesystem::path(QUARVO_EXAMPLE_DATA) / "door.gan";
    std::filesystem::copy_file(sample, directory.Path() / "door.gan");
    // Builds a fresh manager for each call, loads the animation and returns its key count, so each
    // query sees the files as they are at that moment.
    const auto keysOf = [](const TSharedPtr<TFileSystem>& files, const char* id)
    {
        TSharedPtr<TGeneralAnimationManager> manager(new TGeneralAnimationManager(files));
        const TSharedPtr<TGeneralAnimation> animation = manager->GetGeneralAnimation(id);
        animation->LoadLock();
        const std::vector<TAnimationKey> keys = animation->GetKeys();
        animation->LoadUnlock();
        return keys.size();
    };
    // The count from the sample's own directory is the reference the case-insensitive load must
    // reach.
    const std::size_t expected =
        keysOf(TSharedPtr<TFileSystem>(new TRawFileSystem(std::string(QUARVO_EXAMPLE_DATA) + "/")),
               "door.gan");
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(keysOf(TSharedPtr<TFileSystem>(fileSystem), "Door.gan"), expected);

    // A second copy differing only in case makes "Door.gan" ambiguous, and the load error must
    // name both full paths.
    std::filesystem::copy_file(sample, directory.Path() / "DOOR.gan");
    const std::string error =
        ErrorOf([&] { keysOf(TSharedPtr<TFileSystem>(fileSystem), "Door.gan"); });
    EXPECT_THAT(error, ::testing::HasSubstr(directory.Root() + "DOOR.gan"));
    EXPECT_THAT(error, ::testing::HasSubstr(directory.Root() + "door.gan"));
}

} // namespace
} // namespace Resource
} // namespace Quarvo
