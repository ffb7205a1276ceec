// Watching files: the status a file system reports and the reload a manager makes of it, for
// files rewritten in place, replaced, served from "res.pakz", and files a resource depends on.
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/Terrain.h>
#include <Quarvo/Resource/resources/TerrainManager.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/ZipTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <zlib.h>

#include <sys/stat.h>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Testing::TTempDirectory;

// The 16-bit little-endian samples of a raw height file.
std::string RawSamples(unsigned int first, unsigned int second)
{
    std::string bytes;
    for (unsigned int sample : {first, second})
    {
        bytes += static_cast<char>(sample & 0xFFu);
        bytes += static_cast<char>((sample >> 8) & 0xFFu);
    }
    return bytes;
}

// A 2 x 1 terrain from 0 to `top`; its first vertex lies at `top` when its sample is 65535.
std::string Description(int top)
{
    return "h.raw 2 2 1 1 0 " + std::to_string(top);
}

class HotReloadTest : public ::testing::Test
{
protected:
    // The height of the first vertex, as a lookup followed by a load sees it.
    float LookUpHeight(const TFileID& id = "a.ted")
    {
        const TSharedPtr<TTerrain> terrain = terrains->GetTerrain(id);
        terrain->LoadLock();
        const float height = terrain->GetHeightField().GetValue(Math::TPoint(0, 0));
        terrain->LoadUnlock();
        return height;
    }

    TTempDirectory directory;
    TSharedPtr<TRawFileSystem> files{new TRawFileSystem(directory.Root())};
    TSharedPtr<TTerrainManager> terrains{new TTerrainManager(files)};
};

TEST_F(HotReloadTest, StatusOfAPlainFileIsItsStat)
{
    directory.Write("d/f.bin", "12345");
    struct stat expected
    {
    };
    ASSERT_EQ(::stat((directory.Path() / "d/f.bin").c_str(), &expected), 0);

    const TFileStatus status = files->GetFileStatus("d/f.bin");
    EXPECT_TRUE(status.exists);
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.storedSize, 5u);
    EXPECT_EQ(status.inode, expected.st_ino);
    EXPECT_EQ(status.modificationTime,
              expected.st_mtim.tv_sec * 1000000000LL + expected.st_mtim.tv_nsec);
    EXPECT_EQ(status.checksum, 0u);
    EXPECT_EQ(files->GetFileStatus("d/missing.bin"), TFileStatus());
}

TEST_F(HotReloadTest, StatusCarriesSizesBeyondFourGigabytes)
{
    const std::filesystem::path big = directory.Write("big.raw", "");
    // Sparse: no space is taken.
    std::filesystem::resize_file(big, 5ULL << 30);
    EXPECT_EQ(files->GetFileStatus("big.raw").size, 5ULL << 30);
    EXPECT_EQ(files->GetSize("big.raw"), std::numeric_limits<unsigned int>::max());
}

TEST_F(HotReloadTest, StatusOfAnArchiveEntryHasItsSizesAndChecksum)
{
    const std::string content(1000, 'x');
    Testing::WritePythonZip(directory.Path() / "res.pakz",
                            {{"packed.bin", content, false}, {"stored.bin", "abc", true}});
    const auto crcOf = [](const std::string& bytes)
    {
        return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                static_cast<uInt>(bytes.size())));
    };
    struct stat archive
    {
    };
    ASSERT_EQ(::stat((directory.Path() / "res.pakz").c_str(), &archive), 0);

    // Served through the directory and by the archive file system alike.
    TSharedPtr<TArchiveFileSystem> direct(new TArchiveFileSystem(directory.Root() + "res.pakz"));
    for (TFileSystem* fileSystem :
         {static_cast<TFileSystem*>(files.Get()), static_cast<TFileSystem*>(direct.Get())})
    {
        const TFileStatus packed = fileSystem->GetFileStatus("packed.bin");
        EXPECT_TRUE(packed.exists);
        EXPECT_EQ(packed.size, 1000u);
        EXPECT_LT(packed.storedSize, 100u);
        EXPECT_EQ(packed.checksum, crcOf(content));
        EXPECT_EQ(packed.inode, archive.st_ino);
        EXPECT_EQ(packed.modificationTime,
                  archive.st_mtim.tv_sec * 1000000000LL + archive.st_mtim.tv_nsec);
        const TFileStatus stored = fileSystem->GetFileStatus("stored.bin");
        EXPECT_EQ(stored.size, 3u);
        EXPECT_EQ(stored.storedSize, 3u);
        EXPECT_EQ(stored.checksum, crcOf("abc"));
        EXPECT_FALSE(fileSystem->GetFileStatus("missing.bin").exists);
    }
}

TEST_F(HotReloadTest, FilesRewrittenInPlaceWithinOneSecondAreReloadedEveryTime)
{
    directory.Write("h.raw", RawSamples(65535, 0));
    for (int version = 1; version <= 300; ++version)
    {
        // The height keeps the description's size for nine versions in ten.
        directory.Write("a.ted", Description(version));
        ASSERT_EQ(LookUpHeight(), static_cast<float>(version)) << "version " << version;
    }
}

TEST_F(HotReloadTest, FilesReplacedThroughSavesAreReloadedEveryTime)
{
    directory.Write("h.raw", RawSamples(65535, 0));
    for (int version = 1; version <= 100; ++version)
    {
        {
            const std::unique_ptr<std::ostream> out = files->Save("a.ted", false);
            *out << Description(version % 2 == 0 ? 10 : 20 + version);
        }
        ASSERT_EQ(LookUpHeight(), static_cast<float>(version % 2 == 0 ? 10 : 20 + version));
    }
}

TEST_F(HotReloadTest, AChangedRawFileReloadsItsTerrain)
{
    directory.Write("a.ted", Description(100));
    for (unsigned int sample : {65535u, 0u, 32768u, 65535u})
    {
        directory.Write("h.raw", RawSamples(sample, 0));
        ASSERT_FLOAT_EQ(LookUpHeight(), 100.0f * static_cast<float>(sample) / 65535.0f);
    }
    // The resource names what it was read from.
    const TSharedPtr<TTerrain> terrain = terrains->GetTerrain("a.ted");
    terrain->LoadLock();
    ASSERT_EQ(terrain->GetDependencies().size(), 1u);
    EXPECT_EQ(terrain->GetDependencies()[0].id, TFileID("h.raw"));
    terrain->LoadUnlock();
}

TEST_F(HotReloadTest, ALockedTerrainKeepsItsDataAndTheChangeIsRecorded)
{
    directory.Write("a.ted", Description(100));
    directory.Write("h.raw", RawSamples(65535, 0));
    const TSharedPtr<TTerrain> terrain = terrains->GetTerrain("a.ted");
    terrain->LoadLock();
    directory.Write("h.raw", RawSamples(0, 0));
    EXPECT_EQ(terrains->GetTerrain("a.ted"), terrain);
    EXPECT_TRUE(terrain->IsLoaded());
    EXPECT_EQ(terrain->GetHeightField().GetValue(Math::TPoint(0, 0)), 100.0f);
    terrain->LoadUnlock();
    // The change was recorded while locked: it does not unload the resource a second time.
    EXPECT_EQ(LookUpHeight(), 100.0f);
    terrain->Unload();
    EXPECT_EQ(LookUpHeight(), 0.0f);
}

TEST_F(HotReloadTest, ARewrittenArchiveServesItsNewEntries)
{
    const auto writeArchive = [this](int top, unsigned int sample)
    {
        // Replaced by rename, as an update of the game's data would do.
        const std::filesystem::path next = directory.Path() / "next.zip";
        Testing::WritePythonZip(
            next, {{"a.ted", Description(top), false}, {"h.raw", RawSamples(sample, 0), true}});
        std::filesystem::rename(next, directory.Path() / "res.pakz");
    };
    // Same sizes every round: only the contents, and so the checksums, differ.
    writeArchive(10, 65535);
    EXPECT_EQ(LookUpHeight(), 10.0f);
    writeArchive(20, 65535);
    EXPECT_EQ(LookUpHeight(), 20.0f);
    writeArchive(20, 0);
    EXPECT_EQ(LookUpHeight(), 0.0f);
    writeArchive(30, 65535);
    EXPECT_EQ(LookUpHeight(), 30.0f);
}

} // namespace
} // namespace Resource
} // namespace Quarvo
