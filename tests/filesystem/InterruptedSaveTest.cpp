// Saves that are killed at random moments, and saves onto a full device: the previous file (or
// archive, or terrain pair) stays whole, and temporaries do not pile up.
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/Resource/filesystem/FileNames.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/Terrain.h>
#include <Quarvo/Resource/resources/TerrainManager.h>

#include "TestSupport/CapturedLog.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Math::TPoint;
using Math::TSize;
using Testing::ErrorOf;
using Testing::ReadAll;
using Testing::TCapturedLog;
using Testing::TTempDirectory;

constexpr int kKillsPerTarget = 50;
// Versions cycle, so that terrain heights stay small enough for exact checks.
constexpr unsigned int kVersions = 50;

/// The save temporaries of the file `target` in `directory`.
int CountTemporaries(const std::filesystem::path& directory, const std::string& target)
{
    // Counts only names that IsSaveTemporary accepts and that begin with the target followed by
    // ".tmp". For target "file.bin" the first 12 characters must read "file.bin.tmp", so
    // temporaries of "file.binx" or of another target are not counted.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
        const std::string name = entry.path().filename().string();
        if (IsSaveTemporary(name) && name.compare(0, target.size() + 4, target + ".tmp") == 0)
        {
            ++count;
        }
    }
    return count;
}

/// Starts a child that calls `save` with ever new versions until it is killed, kills it with
/// SIGKILL after a random pause (the sequence of pauses is fixed), and calls `check` once the
/// child is gone; `kills` times.
void KillSavesRepeatedly(const std::function<void(unsigned int)>& save,
                         const std::function<void()>& check)
{
    // A fixed seed gives every run the same sequence of pauses, from 0 to 6000 microseconds, so
    // the kill can land before, inside or after a save.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pause(0, 6000);
    for (int kill = 0; kill < kKillsPerTarget; ++kill)
    {
        // fork copies the whole process, so the child calls save on its own copies of the captured
        // objects, while the parent only sleeps, kills and checks.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child never returns. It saves until it is killed, and any exception ends it with
            // _exit(1), which the WIFSIGNALED check below reports as a child that stopped by
            // itself.
            try
            {
                // Starting at the kill number makes consecutive children begin on different
                // versions.
                for (unsigned int version = static_cast<unsigned int>(kill);; ++version)
                {
                    save(version % kVersions);
                }
            }
            catch (...)
            {
                ::_exit(1);
            }
        }
        ::usleep(static_cast<useconds_t>(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // waitpid reaps the child before the files are inspected, so the dead process holds
        // nothing open and leaves no zombie.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
        SCOPED_TRACE("after kill " + std::to_string(kill));
        check();
        // An ASSERT inside check only leaves that lambda, so the fatal-failure flag is tested here
        // to stop further kills after the first broken state.
        if (::testing::Test::HasFatalFailure())
        {
            return;
        }
    }
}

/// Content of version `version`: 4-byte words that all depend on the version.
std::string Content(unsigned int version)
{
    std::string content(std::size_t{192} * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
    {
        // Byte i is the version when i is a multiple of 4, and otherwise (i / 4 + version) & 0xFF.
        // For version 3, bytes 0 to 7 are 3, 3, 3, 3, 3, 4, 4, 4.
        content[i] = static_cast<char>(i % 4 == 0 ? version : (i / 4 + version) & 0xFFu);
    }
    return content;
}

/// Whether `content` is one whole version.
bool IsWholeVersion(const std::string& content)
{
    // The first byte always holds the version, so it is read back as unsigned char and the whole
    // expected content is rebuilt from it. A truncated file or a mix of two versions differs
    // somewhere.
    return !content.empty() && content == Content(static_cast<unsigned char>(content[0]));
}

class InterruptedSaveTest : public ::testing::Test
{
protected:
    TTempDirectory directory;
    TCapturedLog log;
};

TEST_F(InterruptedSaveTest, AKilledFileSaveKeepsAWholeFile)
{
    // Version 51 is outside the cycle, yet it is still a whole version, so the first check accepts
    // the file as it was before any child ran.
    directory.Write("file.bin", Content(kVersions + 1));
    TSharedPtr<TRawFileSystem> files(new TRawFileSystem(directory.Root()));
    KillSavesRepeatedly(
        [&](unsigned int version)
        {
            const std::string content = Content(version);
            // The stream is dropped at the end of each call, which is when the save replaces the
            // file. A kill before that must leave the previous version.
            auto out = files->Save("file.bin", true);
            out->write(content.data(), static_cast<std::streamsize>(content.size()));
        },
        [&]
        {
            ASSERT_TRUE(IsWholeVersion(ReadAll(*files->Open("file.bin", true))));
            // At most one temporary after any kill means each new save clears what earlier killed
            // children left, while the one just killed may leave its own.
            ASSERT_LE(CountTemporaries(directory.Path(), "file.bin"), 1);
        });
    {
        // A save finished by this live process must leave no temporary at all, including those of
        // the dead children.
        auto out = files->Save("file.bin", true);
        *out << "last";
    }
    EXPECT_EQ(CountTemporaries(directory.Path(), "file.bin"), 0);
    EXPECT_EQ(directory.Read("file.bin"), "last");
}

TEST_F(InterruptedSaveTest, AKilledArchiveSaveKeepsAWholeArchive)
{
    const std::string archivePath = (directory.Path() / "res.pakz").string();
    {
        TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem());
        archive->CreateSourceFile(archivePath);
        // Each entry stream is reset before the next Save and before Reset, and the checks below
        // reopen the archive from its path and must find both entries there.
        auto keep = archive->Save("keep.bin", true);
        *keep << "kept through every save";
        keep.reset();
        auto data = archive->Save("data.bin", true);
        const std::string content = Content(kVersions + 1);
        data->write(content.data(), static_cast<std::streamsize>(content.size()));
        data.reset();
        archive->Reset();
    }
    KillSavesRepeatedly(
        [&](unsigned int version)
        {
            // Each save opens the archive afresh from its path, writes only data.bin and calls
            // Reset. keep.bin must come through every rewrite untouched.
            TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem(archivePath));
            {
                const std::string content = Content(version);
                auto out = archive->Save("data.bin", true);
                out->write(content.data(), static_cast<std::streamsize>(content.size()));
            }
            archive->Reset();
        },
        [&]
        {
            TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem(archivePath));
            // keep.bin is never saved by the children, so losing it would show a rewrite that
            // dropped an entry it did not change.
            ASSERT_EQ(ReadAll(*archive->Open("keep.bin", true)), "kept through every save");
            ASSERT_TRUE(IsWholeVersion(ReadAll(*archive->Open("data.bin", true))));
            // The temporaries counted are those of the archive file itself, not of its entries.
            ASSERT_LE(CountTemporaries(directory.Path(), "res.pakz"), 1);
        });
    TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem(archivePath));
    {
        auto out = archive->Save("data.bin", true);
        *out << "last";
    }
    archive->Reset();
    EXPECT_EQ(CountTemporaries(directory.Path(), "res.pakz"), 0);
    EXPECT_EQ(ReadAll(*archive->Open("data.bin", true)), "last");
    EXPECT_EQ(ReadAll(*archive->Open("keep.bin", true)), "kept through every save");
}

// On a 256 by 256 field, every residue of (x * 7 + y * 13 + version) mod 97 occurs, so the lowest
// height of version v is exactly 10 * v.
constexpr int kTerrainSide = 256;

/// The height of version `version` at (x, y): between 10 * version and 10 * version + 1, in 97
/// steps whose pattern shifts with the version.
float PatternStep(unsigned int version, int x, int y)
{
    // The step is k / 96 for k from 0 to 96. For version 2 at (1, 0), k is (7 + 2) % 97 = 9,
    // giving a height of 20 + 0.09375.
    return static_cast<float>((static_cast<unsigned int>(x * 7 + y * 13) + version) % 97) / 96.0f;
}

void SetHeights(TTerrain& terrain, unsigned int version)
{
    Math::TUniformGrid2& field = terrain.GetHeightField();
    for (int y = 0; y < kTerrainSide; ++y)
    {
        for (int x = 0; x < kTerrainSide; ++x)
        {
            field.SetValue(TPoint(x, y),
                           static_cast<float>(10 * version) + PatternStep(version, x, y));
        }
    }
}

/// Whether the loaded heights have the range of version `rangeVersion` and the steps of
/// `stepVersion`.
bool HasHeights(const TTerrain& terrain, unsigned int rangeVersion, unsigned int stepVersion)
{
    for (int y = 0; y < kTerrainSide; ++y)
    {
        for (int x = 0; x < kTerrainSide; ++x)
        {
            const float expected =
                static_cast<float>(10 * rangeVersion) + PatternStep(stepVersion, x, y);
            // The tolerance is well below the smallest step, 1/96 (about 0.0104), so the pattern
            // of a neighbouring version is never taken for a match.
            if (std::fabs(terrain.GetHeightField().GetValue(TPoint(x, y)) - expected) > 1e-3f)
            {
                return false;
            }
        }
    }
    return true;
}

TEST_F(InterruptedSaveTest, AKilledTerrainSaveKeepsALoadablePair)
{
    // A minimal description and a two-byte sample file give something that loads; the heights are
    // replaced below.
    directory.Write("t.ted", "t.raw 2 1 1 1 0 1");
    directory.Write("t.raw", std::string(2, '\0'));
    const TSharedPtr<TFileSystem> files(new TRawFileSystem(directory.Root()));
    const auto loadTerrain = [&](TSharedPtr<TTerrainManager>& manager)
    {
        // The manager goes back through the reference so it stays alive in the caller's scope
        // beside the terrain. The terrain comes back load-locked and each caller unlocks it.
        manager = new TTerrainManager(files);
        TSharedPtr<TTerrain> terrain = manager->GetTerrain("t.ted");
        terrain->LoadLock();
        return terrain;
    };
    {
        TSharedPtr<TTerrainManager> manager;
        TSharedPtr<TTerrain> terrain = loadTerrain(manager);
        terrain->GetHeightField().Resize(TSize(kTerrainSide, kTerrainSide));
        // The first save writes version 49, so the first child goes on with (49 + 1) % 50 = 0.
        SetHeights(*terrain, kVersions - 1);
        terrain->Save();
        terrain->LoadUnlock();
    }
    int pairedAcrossVersions = 0;
    KillSavesRepeatedly(
        [&](unsigned int version)
        {
            // Each save follows the version on disk, so that the samples of a save can only
            // meet the description of the one before.
            static_cast<void>(version);
            TSharedPtr<TTerrainManager> manager;
            TSharedPtr<TTerrain> terrain = loadTerrain(manager);
            // Heights of version v start at 10 * v. If GetMin reports the lowest height, 70.0
            // gives lround(7.0) = 7 and this save writes version 8.
            const auto onDisk = static_cast<unsigned int>(std::lround(terrain->GetMin() / 10));
            SetHeights(*terrain, (onDisk + 1) % kVersions);
            terrain->Save();
            terrain->LoadUnlock();
        },
        [&]
        {
            TSharedPtr<TTerrainManager> manager;
            TSharedPtr<TTerrain> terrain = loadTerrain(manager);
            ASSERT_EQ(terrain->GetSize(), TSize(kTerrainSide, kTerrainSide));
            const auto version = static_cast<unsigned int>(std::lround(terrain->GetMin() / 10));
            if (!HasHeights(*terrain, version, version))
            {
                // Only a kill between the two renames gives the new samples beside the old
                // description.
                ASSERT_TRUE(HasHeights(*terrain, version, (version + 1) % kVersions));
                ++pairedAcrossVersions;
            }
            terrain->LoadUnlock();
            // The killed child may leave one temporary for the description and one for the sample
            // file.
            ASSERT_LE(CountTemporaries(directory.Path(), "t.ted"), 1);
            ASSERT_LE(CountTemporaries(directory.Path(), "t.raw"), 1);
        });
    // The count goes to the test's XML report instead of an assertion, because the random pauses
    // need never hit that window.
    RecordProperty("PairedAcrossVersions", pairedAcrossVersions);
    TSharedPtr<TTerrainManager> manager;
    TSharedPtr<TTerrain> terrain = loadTerrain(manager);
    SetHeights(*terrain, 3);
    terrain->Save();
    terrain->LoadUnlock();
    // A last uninterrupted save must leave no temporary of either file.
    EXPECT_EQ(CountTemporaries(directory.Path(), "t.ted"), 0);
    EXPECT_EQ(CountTemporaries(directory.Path(), "t.raw"), 0);
}

/// A tmpfs of a few pages mounted on a directory, in a mount namespace of this process's own, so
/// that nobody else sees it and it goes with the process. Not every machine allows it.
class TSmallDevice
{
public:
    explicit TSmallDevice(const std::filesystem::path& where) : m_Where(where)
    {
        std::filesystem::create_directories(where);
        // The steps are chained with &&, so after the first failure none of the later ones runs
        // and errno still holds that step's error for the skip message. MS_REC | MS_PRIVATE on "/"
        // keeps the tmpfs mount from propagating into the parent namespace.
        m_Mounted = ::unshare(CLONE_NEWNS) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~TSmallDevice()
    {
        // MNT_DETACH unmounts lazily, so the mount goes even if something under it is still open.
        if (m_Mounted)
        {
            ::umount2(m_Where.c_str(), MNT_DETACH);
        }
    }
    TSmallDevice(const TSmallDevice&) = delete;
    TSmallDevice& operator=(const TSmallDevice&) = delete;

    bool IsMounted() const { return m_Mounted; }

private:
    std::filesystem::path m_Where;
    bool m_Mounted = false;
};

TEST_F(InterruptedSaveTest, AFullDeviceGivesAnErrorAndKeepsTheOldFiles)
{
    // Everything written to "small/" below goes into the 64 KiB tmpfs.
    const TSmallDevice device(directory.Path() / "small");
    if (!device.IsMounted())
    {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    directory.Write("small/keep.bin", "precious");
    directory.Write("small/t.ted", "t.raw 2 2 1 1 0 2");
    directory.Write("small/t.raw", std::string("\0\0\xff\xff", 4));
    const TSharedPtr<TFileSystem> files(new TRawFileSystem(directory.Root() + "small/"));

    {
        auto out = files->Save("keep.bin", true);
        const std::string content = Content(1);
        // Four copies of Content(1) come to 768 KiB, far above the device. The loop stops once the
        // stream fails, and flush pushes each write out so the shortage shows as a stream failure.
        for (int i = 0; i < 4 && *out; ++i)
        {
            out->write(content.data(), static_cast<std::streamsize>(content.size()));
            out->flush();
        }
        EXPECT_TRUE(out->fail()) << "the device took everything";
    }
    // Closing a failed save stream leaves the old file, as FailedSaveKeepsThePreviousFile also
    // shows.
    EXPECT_EQ(directory.Read("small/keep.bin"), "precious");

    TSharedPtr<TTerrainManager> manager(new TTerrainManager(files));
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("t.ted");
    terrain->LoadLock();
    terrain->GetHeightField().Resize(TSize(kTerrainSide, kTerrainSide));
    SetHeights(*terrain, 1);
    // The sample file of a 256 by 256 field is expected not to fit, so the save fails on t.raw and
    // both files keep their old bytes.
    EXPECT_EQ(ErrorOf([&] { terrain->Save(); }), "File t.raw save error");
    terrain->LoadUnlock();
    EXPECT_EQ(directory.Read("small/t.ted"), "t.raw 2 2 1 1 0 2");
    EXPECT_EQ(directory.Read("small/t.raw"), std::string("\0\0\xff\xff", 4));
    // Exactly keep.bin, t.ted and t.raw remain, so neither failed save left a temporary on the
    // device.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path() / "small"),
                            std::filesystem::directory_iterator()),
              3)
        << "no temporary is left";
}

} // namespace
} // namespace Resource
} // namespace Quarvo
