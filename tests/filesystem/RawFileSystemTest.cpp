#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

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

class RawFileSystemTest : public ::testing::Test
{
protected:
    TTempDirectory directory;
    TSharedPtr<TRawFileSystem> fileSystem{new TRawFileSystem(directory.Root())};
};

TEST_F(RawFileSystemTest, ExistingFileHasStatusAndContent)
{
    const auto file = directory.Write("dir/Data.bin", std::string("a\0b\r\nc", 6));
    utimbuf times{1234567, 1234567};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);

    EXPECT_TRUE(fileSystem->IsExists("dir\\Data.bin"));
    EXPECT_EQ(fileSystem->GetSize("dir/Data.bin"), 6u);
    EXPECT_EQ(fileSystem->GetLastModificationTime("dir/Data.bin"), 1234567);
    auto in = fileSystem->Open("dir/Data.bin", true);
    EXPECT_EQ(ReadAll(*in), std::string("a\0b\r\nc", 6));
}

TEST_F(RawFileSystemTest, MissingFileIsReportedByTheAnswer)
{
    EXPECT_FALSE(fileSystem->IsExists("nothing.txt"));
    EXPECT_EQ(fileSystem->GetSize("nothing.txt"), 0u);
    EXPECT_EQ(fileSystem->GetLastModificationTime("nothing.txt"), 0);
    EXPECT_EQ(ErrorOf([&] { fileSystem->Open("Nothing.txt", false); }),
              "File Nothing.txt open error");
}

TEST_F(RawFileSystemTest, DirectoryExistsButDoesNotOpen)
{
    std::filesystem::create_directories(directory.Path() / "sub");
    struct stat status
    {
    };
    ASSERT_EQ(::stat((directory.Path() / "sub").c_str(), &status), 0);
    EXPECT_TRUE(fileSystem->IsExists("sub"));
    EXPECT_EQ(fileSystem->GetSize("sub"), static_cast<unsigned int>(status.st_size));
    EXPECT_EQ(ErrorOf([&] { fileSystem->Open("sub", true); }), "File sub open error");
    EXPECT_EQ(ErrorOf([&] { fileSystem->Save("sub", true); }), "File sub save error");
}

TEST_F(RawFileSystemTest, RootIsPrefixedAsItStands)
{
    directory.Write("gamea.ted", "x");
    TSharedPtr<TRawFileSystem> noSlash(new TRawFileSystem((directory.Path() / "game").string()));
    EXPECT_EQ(noSlash->GetRoot(), (directory.Path() / "game").string());
    EXPECT_TRUE(noSlash->IsExists("a.ted"));
}

TEST_F(RawFileSystemTest, RootsAreMadeAbsoluteAgainstTheCurrentDirectory)
{
    std::filesystem::create_directories(directory.Path() / "data");
    const TCurrentDirectory cwd(directory.Path());
    const std::string here = std::filesystem::current_path().string();

    TSharedPtr<TRawFileSystem> relative(new TRawFileSystem("data\\"));
    EXPECT_EQ(relative->GetRoot(), here + "/data/");
    relative->SetRoot("./data/../data");
    EXPECT_EQ(relative->GetRoot(), here + "/data");
    relative->ResetRoot();
    EXPECT_EQ(relative->GetRoot(), here);
    relative->SetRoot("");
    EXPECT_EQ(relative->GetRoot(), "");

    directory.Write("loose.txt", "here");
    TSharedPtr<TRawFileSystem> empty(new TRawFileSystem());
    EXPECT_EQ(empty->GetRoot(), "");
    EXPECT_TRUE(empty->IsExists("loose.txt"));
}

TEST_F(RawFileSystemTest, LongPathsWork)
{
    std::string deep;
    for (int i = 0; i < 30; ++i)
    {
        deep += "a-rather-long-directory-name-" + std::to_string(i) + "/";
    }
    ASSERT_GT(deep.size(), 260u);
    directory.Write(deep + "f.txt", "deep");
    EXPECT_TRUE(fileSystem->IsExists(deep + "f.txt"));
    EXPECT_EQ(ReadAll(*fileSystem->Open(deep + "f.txt", false)), "deep");
}

TEST_F(RawFileSystemTest, SaveReplacesTheFileWhenTheStreamCloses)
{
    directory.Write("out.txt", "old");
    {
        auto out = fileSystem->Save("out.txt", false);
        *out << "new content";
        EXPECT_EQ(directory.Read("out.txt"), "old") << "nothing replaced before closing";
    }
    EXPECT_EQ(directory.Read("out.txt"), "new content");
    {
        auto out = fileSystem->Save("created.txt", true);
        *out << "fresh";
    }
    EXPECT_EQ(directory.Read("created.txt"), "fresh");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()),
                            std::filesystem::directory_iterator()),
              2)
        << "no temporary file is left behind";
}

TEST_F(RawFileSystemTest, FailedSaveKeepsThePreviousFile)
{
    directory.Write("keep.txt", "precious");
    try
    {
        auto out = fileSystem->Save("keep.txt", true);
        *out << "half written";
        throw std::runtime_error("writer failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(directory.Read("keep.txt"), "precious");
    {
        auto out = fileSystem->Save("keep.txt", true);
        *out << "bad";
        out->setstate(std::ios_base::failbit);
    }
    EXPECT_EQ(directory.Read("keep.txt"), "precious");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(RawFileSystemTest, SaveKeepsPermissionsAndFollowsSymbolicLinks)
{
    const auto target = directory.Write("real.txt", "old");
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    std::filesystem::create_symlink(target, directory.Path() / "link.txt");
    {
        auto out = fileSystem->Save("link.txt", false);
        *out << "through the link";
    }
    EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / "link.txt"));
    EXPECT_EQ(directory.Read("real.txt"), "through the link");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST_F(RawFileSystemTest, SaveIntoAMissingDirectoryFails)
{
    EXPECT_EQ(ErrorOf([&] { fileSystem->Save("no/such/dir.txt", true); }),
              "File no/such/dir.txt save error");
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "no"));
}

} // namespace
} // namespace Resource
} // namespace Quarvo
