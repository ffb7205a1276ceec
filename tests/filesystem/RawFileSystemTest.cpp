/*
 * Exercises TRawFileSystem against a temporary directory: status queries and reads of loose files,
 * how roots are stored and made absolute, refusal of identifiers that lead outside the root, and
 * saving. A save writes a temporary beside its target and replaces the target only when the stream
 * closes in a good state, so a throw or a failed stream leaves the old file. The fixture builds
 * one file system on the temporary directory. The root tests make their own on a subdirectory so
 * there is something outside to protect. The last test checks which leftover temporaries a save
 * clears.
 */
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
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
    // Six bytes including a NUL and \r\n; opened with true they come back unchanged, and the
    // backslash in "dir\\Data.bin" is taken as a separator.
    const auto file = directory.Write("dir/Data.bin", std::string("a\0b\r\nc", 6));
    utimbuf times{1234567, 1234567};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);

    EXPECT_TRUE(fileSystem->IsExists("dir\\Data.bin"));
    EXPECT_EQ(fileSystem->GetSize("dir/Data.bin"), 6u);
    // utime set the modification time to 1234567, which must come back unchanged.
    EXPECT_EQ(fileSystem->GetLastModificationTime("dir/Data.bin"), 1234567);
    auto in = fileSystem->Open("dir/Data.bin", true);
    EXPECT_EQ(ReadAll(*in), std::string("a\0b\r\nc", 6));
}

TEST_F(RawFileSystemTest, MissingFileIsReportedByTheAnswer)
{
    // Only Open throws on a missing file; the queries answer false, 0 and 0.
    EXPECT_FALSE(fileSystem->IsExists("nothing.txt"));
    EXPECT_EQ(fileSystem->GetSize("nothing.txt"), 0u);
    EXPECT_EQ(fileSystem->GetLastModificationTime("nothing.txt"), 0);
    // The message repeats the identifier in the caller's spelling.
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
    // For a directory, GetSize passes on the size stat reports.
    EXPECT_EQ(fileSystem->GetSize("sub"), static_cast<unsigned int>(status.st_size));
    EXPECT_EQ(ErrorOf([&] { fileSystem->Open("sub", true); }),
              "File sub open error: is a directory");
    // Save on a directory fails too, with no reason appended.
    EXPECT_EQ(ErrorOf([&] { fileSystem->Save("sub", true); }), "File sub save error");
}

TEST_F(RawFileSystemTest, RootIsPrefixedAsItStands)
{
    directory.Write("gamea.ted", "x");
    TSharedPtr<TRawFileSystem> noSlash(new TRawFileSystem((directory.Path() / "game").string()));
    EXPECT_EQ(noSlash->GetRoot(), (directory.Path() / "game").string());
    // The root is joined to identifiers by plain concatenation: ".../game" and "a.ted" give
    // ".../gamea.ted", the file written above.
    EXPECT_TRUE(noSlash->IsExists("a.ted"));
}

TEST_F(RawFileSystemTest, RootsAreMadeAbsoluteAgainstTheCurrentDirectory)
{
    std::filesystem::create_directories(directory.Path() / "data");
    const TCurrentDirectory cwd(directory.Path());
    const std::string here = std::filesystem::current_path().string();

    TSharedPtr<TRawFileSystem> relative(new TRawFileSystem("data\\"));
    // The backslash becomes "/" and the trailing separator is kept. SetRoot reduces
    // "./data/../data" to ".../data" with none, ResetRoot gives the current directory, and an
    // empty root stays empty.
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
    // With an empty root, identifiers resolve against the current directory, here the test
    // directory.
    EXPECT_TRUE(empty->IsExists("loose.txt"));
}

TEST_F(RawFileSystemTest, LongPathsWork)
{
    std::string deep;
    for (int i = 0; i < 30; ++i)
    {
        deep += "a-rather-long-directory-name-" + std::to_string(i) + "/";
    }
    // 30 segments of 31 or 32 characters make 950 characters before "f.txt".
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
    // Only out.txt and created.txt remain, so the temporaries went with the renames.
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
        // Throwing destroys the stream during unwinding, which must not count as a finished save.
        throw std::runtime_error("writer failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(directory.Read("keep.txt"), "precious");
    {
        auto out = fileSystem->Save("keep.txt", true);
        *out << "bad";
        // A stream that is in the fail state when it closes is discarded the same way.
        out->setstate(std::ios_base::failbit);
    }
    EXPECT_EQ(directory.Read("keep.txt"), "precious");
    // The one entry left is keep.txt, so both discarded temporaries were removed.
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
    // The link is still a link and the write reached real.txt, so the save replaces the link's
    // target, not the link. The owner read/write and group read permissions survive the
    // replacement.
    EXPECT_TRUE(std::filesystem::is_symlink(directory.Path() / "link.txt"));
    EXPECT_EQ(directory.Read("real.txt"), "through the link");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

TEST_F(RawFileSystemTest, SaveIntoAMissingDirectoryFails)
{
    EXPECT_EQ(ErrorOf([&] { fileSystem->Save("no/such/dir.txt", true); }),
              "File no/such/dir.txt save error: no such file or directory");
    // A failed save creates none of the missing directories.
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "no"));
}

TEST(RawFileSystemRootTest, IdentifiersOutsideTheRootAreNeverServed)
{
    TTempDirectory directory;
    directory.Write("outside.txt", "outside");
    directory.Write("x", "outside");
    directory.Write("root/in.txt", "inside");
    directory.Write("root/a/b.txt", "inside b");
    std::filesystem::create_directories(directory.Path() / "root" / "empty");
    // The root is a subdirectory, so outside.txt and x sit just outside it.
    TSharedPtr<TRawFileSystem> fileSystem(new TRawFileSystem(directory.Root() + "root/"));

    struct TCase
    {
        const char* id;
        const char* content;
    };
    // Each of these stays inside once "." and ".." are applied and doubled or backslash separators
    // are normalised; "empty/../a//b.txt" reaches root/a/b.txt.
    const TCase inside[] = {
        {"in.txt", "inside"},        {"./in.txt", "inside"},    {"a/../in.txt", "inside"},
        {"a\\..\\in.txt", "inside"}, {"a/./b.txt", "inside b"}, {"empty/../a//b.txt", "inside b"},
    };
    for (const TCase& test : inside)
    {
        SCOPED_TRACE(test.id);
        EXPECT_TRUE(fileSystem->IsExists(test.id));
        EXPECT_EQ(fileSystem->GetSize(test.id), std::string(test.content).size());
        EXPECT_NE(fileSystem->GetLastModificationTime(test.id), 0);
        EXPECT_EQ(ReadAll(*fileSystem->Open(test.id, true)), test.content);
    }

    const std::string outsideFile = (directory.Path() / "outside.txt").string();
    // Each climbs above the root after normalising, or is an absolute path. "a/../../x" and
    // "..\\x" both name the file x beside the root.
    const char* outside[] = {"../outside.txt",   "..\\outside.txt", "a/../../outside.txt",
                             "a/../../x",        "..\\x",           "empty/../../outside.txt",
                             outsideFile.c_str()};
    for (const char* id : outside)
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(fileSystem->IsExists(id));
        EXPECT_EQ(fileSystem->GetSize(id), 0u);
        EXPECT_EQ(fileSystem->GetLastModificationTime(id), 0);
        // The expected message uses the identifier as TFileID prints it, not the raw text passed
        // in.
        const std::string text = TFileID(id).str();
        EXPECT_EQ(ErrorOf([&] { fileSystem->Open(id, true); }),
                  "File " + text + " is outside the file system's root");
        EXPECT_EQ(ErrorOf([&] { fileSystem->Save(id, true); }),
                  "File " + text + " is outside the file system's root");
    }
    EXPECT_EQ(directory.Read("outside.txt"), "outside");
    EXPECT_EQ(directory.Read("x"), "outside");
    // Three entries remain: outside.txt, x and root. Neither Open nor Save created anything beside
    // the root.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()),
                            std::filesystem::directory_iterator()),
              3)
        << "nothing was created beside the root";

    // Saving inside goes where the identifier says.
    {
        // "empty/../a/new.txt" reduces to "a/new.txt" inside the root.
        auto out = fileSystem->Save("empty/../a/new.txt", true);
        *out << "new";
    }
    EXPECT_EQ(directory.Read("root/a/new.txt"), "new");
}

TEST(RawFileSystemRootTest, ALinkInsideTheRootIsFollowed)
{
    TTempDirectory directory;
    directory.Write("elsewhere/data.txt", "linked");
    std::filesystem::create_directories(directory.Path() / "root");
    std::filesystem::create_directory_symlink(directory.Path() / "elsewhere",
                                              directory.Path() / "root" / "link");
    TSharedPtr<TRawFileSystem> fileSystem(new TRawFileSystem(directory.Root() + "root/"));
    EXPECT_EQ(ReadAll(*fileSystem->Open("link/data.txt", true)), "linked");
    // Only the text is judged: "link/../elsewhere" stays inside by its text, and the link then
    // leads where it points.
    EXPECT_TRUE(fileSystem->IsExists("link/../elsewhere/data.txt"));
    // Here the text climbs one level above the root before any link could be followed, so it is
    // refused although the file exists.
    EXPECT_FALSE(fileSystem->IsExists("link/../../elsewhere/data.txt"));
}

// A process id that no process has: that of a child that has exited and been waited for.
pid_t DeadProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::set<std::string> FilesIn(const std::filesystem::path& path)
{
    std::set<std::string> names;
    // A set holds the names sorted and without duplicates, so the comparison ignores iteration
    // order.
    for (const auto& entry : std::filesystem::directory_iterator(path))
    {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST_F(RawFileSystemTest, SaveRemovesOnlyItsTargetsTemporariesOfDeadProcesses)
{
    const std::string dead = std::to_string(DeadProcessId());
    const std::string alive = std::to_string(::getpid());
    directory.Write("out.txt", "old");
    // These two are the target name, ".tmp", a dead process id, "-" and digits only, and they are
    // the only entries the save is expected to remove.
    const std::string staleA = "out.txt.tmp" + dead + "-1234";
    const std::string staleB = "out.txt.tmp" + dead + "-99";
    const std::set<std::string> kept = {
        "out.txt",
        "out.txt.tmp" + alive + "-1234",  // a save of a live process
        "out.txt.tmp1-5",                 // init never goes away
        "out.txt.tmp" + dead + "-12x",    // not the pattern
        "out.txt.tmp" + dead + "-",       // not the pattern
        "Out.txt.tmp" + dead + "-5",      // another file
        "other.txt.tmp" + dead + "-5",    // another file
        "xout.txt.tmp" + dead + "-5",     // another file
        "out.tx.tmp" + dead + "-5",       // another file
        "out.txt.tmp" + dead + "-5.keep", // not the pattern
    };
    for (const std::string& name : kept)
    {
        if (name != "out.txt")
        {
            directory.Write(name, "someone's");
        }
    }
    std::filesystem::create_directories(directory.Path() / ("out.txt.tmp" + dead + "-77"));
    directory.Write(staleA, "half");
    directory.Write(staleB, "half");
    {
        // The save of this live process clears the stale temporaries of its target, and its own
        // temporary is gone once the stream closes.
        auto out = fileSystem->Save("out.txt", true);
        *out << "new";
    }
    std::set<std::string> expected = kept;
    expected.insert("out.txt.tmp" + dead + "-77"); // a directory is no temporary
    // Comparing whole sets shows nothing else was removed or left behind.
    EXPECT_EQ(FilesIn(directory.Path()), expected);
    EXPECT_EQ(directory.Read("out.txt"), "new");
}

} // namespace
} // namespace Resource
} // namespace Quarvo
