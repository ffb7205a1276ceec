/*
 * Checks how a terrain is read from and written to a text description. The description names a
 * 16-bit raw height file (least significant byte first), then gives bytes per vertex, width,
 * height, cell size, min and max. Most tests write files into a temporary directory and reach them
 * through a TTerrainManager on a raw file system rooted there; RawSamples and SamplesOf turn
 * sample lists into raw bytes and back, and HeightsOf reads the grid row by row. A sample s stands
 * for min + (max - min) * s / 65535, and the file's first row becomes the far row, y = 1 in a grid
 * two rows high. Failures are compared as message text through ErrorOf, while the captured log and
 * the recording strategy show what loading reports.
 */
#include <Quarvo/Resource/cache/LeastRecentlyUsedStrategy.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/Terrain.h>
#include <Quarvo/Resource/resources/TerrainManager.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/CapturedLog.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestHelpers.h"
#include "TestSupport/TestResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

namespace Quarvo
{
namespace Testing
{
namespace
{

using Testing::ErrorOf;
using Testing::TCapturedLog;

using Math::TPoint;
using Math::TSize;
using Resource::TRawFileSystem;
using Resource::TTerrain;
using Resource::TTerrainManager;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

/// The raw file of `samples`: 16-bit, least significant byte first.
std::string RawSamples(const std::vector<unsigned int>& samples)
{
    // Each sample goes out as its low byte and then its high byte, so 258 becomes the bytes 0x02,
    // 0x01; the masks drop any bits above the sixteenth.
    std::string bytes;
    for (unsigned int sample : samples)
    {
        bytes += static_cast<char>(sample & 0xFFu);
        bytes += static_cast<char>((sample >> 8) & 0xFFu);
    }
    return bytes;
}

std::vector<unsigned int> SamplesOf(const std::string& bytes)
{
    std::vector<unsigned int> samples;
    // Reads byte pairs low byte first, undoing RawSamples; a trailing odd byte is left out because
    // the loop needs i + 1 inside the string. Each byte is cast through unsigned char first so
    // bytes of 128 and above do not sign-extend into the sample.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        samples.push_back(
            static_cast<unsigned char>(bytes[i]) |
            (static_cast<unsigned int>(static_cast<unsigned char>(bytes[i + 1])) << 8));
    }
    return samples;
}

/// The heights row by row from y = 0, x running fastest.
std::vector<float> HeightsOf(const TTerrain& terrain)
{
    std::vector<float> heights;
    // y is the outer loop, so the height of (x, y) lands at index y * width + x; the grid size is
    // read again on each pass.
    for (int y = 0; y < terrain.GetSize().height; ++y)
    {
        for (int x = 0; x < terrain.GetSize().width; ++x)
        {
            heights.push_back(terrain.GetHeightField().GetValue(TPoint(x, y)));
        }
    }
    return heights;
}

// Each test gets its own temporary directory, captured log and a manager that reports its cache
// events to a recording strategy.
class TerrainTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so directory and strategy already exist when the
    // manager is made from them; declaring manager above them would hand it an unbuilt root and
    // strategy.
    TerrainTest()
        : manager(new TTerrainManager(TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())),
                                      strategy))
    {
    }

    /// Loads `id` through the manager and returns it locked.
    TSharedPtr<TTerrain> Load(const std::string& id)
    {
        // GetTerrain hands out the managed terrain without loading it; LoadLock reads it, and
        // tests that later Unload call LoadUnlock first.
        TSharedPtr<TTerrain> terrain = manager->GetTerrain(id);
        terrain->LoadLock();
        return terrain;
    }

    TTempDirectory directory;
    // Collects what is logged during the test, so error paths can be checked for what they write.
    TCapturedLog log;
    // Records cache events as text such as Load:a.ted and Resize17:a.ted, which the byte-size test
    // compares in order.
    TSharedPtr<TRecordingStrategy> strategy{new TRecordingStrategy()};
    TSharedPtr<TTerrainManager> manager;
};

TEST_F(TerrainTest, LoadsEitherLayoutWithTheTopRowOfTheFileAtTheFarEdge)
{
    // The raw name in a description is relative to the description's own folder, so h.raw here is
    // found as maps/h.raw.
    directory.Write("maps/h.raw", RawSamples({0, 1, 2, 3, 4, 5}));
    const char* descriptions[] = {
        "h.raw 2 3 2 1.5 0 65535", "h.raw\n2\n3 2\n1.5\n0 65535\n",
        "\n\th.raw   2\n\n3\t2 1.5\r\n0\n65535", // any spacing; no final line break
    };
    for (const char* description : descriptions)
    {
        SCOPED_TRACE(description);
        directory.Write("maps/a.ted", description);
        TSharedPtr<TTerrain> terrain = Load("maps/a.ted");
        EXPECT_TRUE(terrain->IsLoaded());
        EXPECT_EQ(terrain->GetSize(), TSize(3, 2));
        EXPECT_EQ(terrain->GetRawFileID(), "h.raw");
        EXPECT_EQ(terrain->GetCellSize(), 1.5f);
        EXPECT_EQ(terrain->GetMin(), 0.0f);
        EXPECT_EQ(terrain->GetMax(), 65535.0f);
        // File row 0 is the row y = 1; with min 0 and max 65535 a sample is its own height.
        EXPECT_THAT(HeightsOf(*terrain), ElementsAre(3, 4, 5, 0, 1, 2));
        terrain->LoadUnlock();
        // Removing the terrain lets the next pass get a new one for the rewritten description
        // instead of the one the manager already holds under maps/a.ted.
        manager->RemoveResource(terrain);
    }
}

TEST_F(TerrainTest, SamplesSpanMinToMax)
{
    // Eight bytes are needed for 2 x 2 samples; the text appended after them is not read.
    directory.Write("h.raw", RawSamples({0, 65535, 32768, 13107}) + "extra bytes are ignored");
    directory.Write("a.ted", "h.raw 2 2 2 1 -10 30");
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    // Trace: file row 0 (0, 65535) becomes y = 1 and file row 1 (32768, 13107) becomes y = 0, so
    // heights[0] comes from 32768 and heights[3] from 65535, each as -10 + 40 * s / 65535.
    const std::vector<float> heights = HeightsOf(*terrain);
    EXPECT_FLOAT_EQ(heights[0], 40.0f * 32768 / 65535 - 10);
    EXPECT_FLOAT_EQ(heights[1], -2.0f); // 13107 is a fifth of the range
    EXPECT_EQ(heights[2], -10.0f);
    EXPECT_EQ(heights[3], 30.0f);
}

TEST_F(TerrainTest, LoadReportsTheSampleBytesToTheCache)
{
    directory.Write("h.raw", RawSamples({1, 2, 3, 4, 5, 6}));
    directory.Write("a.ted", "h.raw 2 3 2 1 0 1");
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("a.ted");
    // Clearing after GetTerrain keeps only the events of the load itself.
    strategy->events.clear();
    terrain->LoadLock();
    // The cast reaches the resource's byte size, which TTerrain::GetSize hides with the grid size;
    // 3 x 2 samples of 2 bytes make 12.
    EXPECT_EQ(static_cast<const Resource::TResource&>(*terrain).GetSize(), 12u);
    // The description's own 17 bytes were counted until the load said otherwise.
    EXPECT_THAT(strategy->events, ElementsAre("Load:a.ted", "Resize17:a.ted", "Use:a.ted"));

    // A least-recently-used budget sees the new size of the loaded terrain.
    TSharedPtr<Resource::TLeastRecentlyUsedStrategy> budget(
        new Resource::TLeastRecentlyUsedStrategy(1000));
    // A second manager over the same files, reporting to the budget instead of the recording
    // strategy.
    TSharedPtr<TTerrainManager> budgeted(
        new TTerrainManager(TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())), budget));
    budgeted->GetTerrain("a.ted")->LoadLock();
    // The total is the 12 sample bytes alone; the 17 description bytes counted before the load are
    // no longer in it.
    EXPECT_EQ(budget->GetCurrentSize(), 12u);
}

TEST_F(TerrainTest, RejectedFilesGiveAWrappedErrorAndLoadNothing)
{
    directory.Write("h.raw", RawSamples({1, 2, 3, 4, 5, 6}));
    // Dropping the first byte leaves 11 bytes, one short of the 12 that 3 x 2 samples need.
    directory.Write("short.raw", RawSamples({1, 2, 3, 4, 5, 6}).substr(1));
    directory.Write("sub/h.raw", RawSamples({1, 2}));
    struct TCase
    {
        const char* id;
        const char* description;
        const char* inner;
    };
    // The cases cover a description that is short, unparsable or has a max beyond float range,
    // along with empty, negative and too-large sizes. They also cover a raw name that climbs out
    // of the root, a missing raw file, byte counts other than 2, and raw files too short. In the
    // last case 40000 * 40000 * 2 = 3200000000 bytes, more than a signed 32-bit int holds.
    const TCase cases[] = {
        {"a.ted", "h.raw 2 3 2 1 0",
         "Malformed terrain description: expected the raw file name, "
         "bytes per vertex, width, height, cell size, min and max"},
        {"a.ted", "h.raw 2 three 2 1 0 10",
         "Malformed terrain description: expected the raw "
         "file name, bytes per vertex, width, height, cell "
         "size, min and max"},
        {"a.ted", "h.raw 2 3 2 1 0 1e99",
         "Malformed terrain description: expected the raw file "
         "name, bytes per vertex, width, height, cell size, min "
         "and max"},
        {"a.ted", "h.raw 2 0 2 1 0 10", "Invalid terrain size 0 x 2"},
        {"a.ted", "h.raw 2 3 -2 1 0 10", "Invalid terrain size 3 x -2"},
        {"a.ted", "h.raw 2 65536 65536 1 0 10",
         "Terrain size 65536 x 65536 is too large for a raw height file"},
        {"sub/a.ted", "../../h.raw 2 3 2 1 0 10",
         "Raw file ../../h.raw of terrain sub/a.ted is outside the file system's root"},
        {"a.ted", "missing.raw 2 3 2 1 0 10", "File missing.raw open error"},
        {"a.ted", "h.raw 1 3 2 1 0 10", "Unsupported byte per vertex: 1; this reads 2"},
        {"a.ted", "h.raw 4 3 2 1 0 10", "Unsupported byte per vertex: 4; this reads 2"},
        {"a.ted", "short.raw 2 3 2 1 0 10",
         "Read error: short.raw holds 11 bytes, 12 needed for 3 x 2 vertices"},
        // Far more samples than the file holds: refused without allocating for them.
        {"a.ted", "h.raw 2 40000 40000 1 0 10",
         "Read error: h.raw holds 12 bytes, 3200000000 needed for 40000 x 40000 vertices"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.description);
        directory.Write(test.id, test.description);
        TSharedPtr<TTerrain> terrain = manager->GetTerrain(test.id);
        // Every rejected load surfaces as the wrapped message naming the description id, with the
        // inner reason in parentheses.
        EXPECT_EQ(ErrorOf([&] { terrain->LoadLock(); }),
                  "Error in loading file " + std::string(test.id) + " (" + test.inner + ")");
        // A failed first load leaves the terrain as it was before: not loaded, an empty grid and
        // no raw file name.
        EXPECT_FALSE(terrain->IsLoaded());
        EXPECT_EQ(terrain->GetSize(), TSize(0, 0));
        EXPECT_EQ(terrain->GetRawFileID(), "");
        // Removing the failed terrain lets the next case get a fresh one even when it reuses the
        // id.
        manager->RemoveResource(terrain);
    }
    // Each failure logs a two-line record, the rethrow site in Terrain.cpp and then one line of
    // text; the pattern accepts one or more such records and nothing else.
    EXPECT_THAT(log.Text(), MatchesRegex("(Exception is catched and re-throwed at: "
                                         "resources/Terrain\\.cpp [0-9]+\n  [^\n]+\n)+"));
}

TEST_F(TerrainTest, SizeIsReportedBeforeTheBytesPerVertexAreChecked)
{
    directory.Write("h.raw", RawSamples({1, 2, 3, 4, 5, 6}));
    directory.Write("a.ted", "h.raw 4 3 2 1 0 10");
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("a.ted");
    EXPECT_THROW(terrain->LoadLock(), std::runtime_error);
    // 4 bytes per vertex * 3 * 2 = 24: the byte size is taken from the description before the
    // unsupported byte count throws.
    EXPECT_EQ(static_cast<const Resource::TResource&>(*terrain).GetSize(), 24u);
}

TEST_F(TerrainTest, FailedReloadKeepsThePreviousValues)
{
    directory.Write("h.raw", RawSamples({1, 2, 3, 4}));
    directory.Write("a.ted", "h.raw 2 2 2 0.5 -1 1");
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    terrain->LoadUnlock();
    terrain->Unload();
    // Unload empties the grid, so the size drops to 0 x 0.
    EXPECT_EQ(terrain->GetSize(), TSize(0, 0));
    // Unloading drops the heights only.
    EXPECT_EQ(terrain->GetCellSize(), 0.5f);
    EXPECT_EQ(terrain->GetMin(), -1.0f);
    EXPECT_EQ(terrain->GetMax(), 1.0f);
    EXPECT_EQ(terrain->GetRawFileID(), "h.raw");

    // One 2-byte sample against the 8 bytes that 2 x 2 vertices need, so this reload fails after
    // the new description has been parsed.
    directory.Write("other.raw", RawSamples({1}));
    directory.Write("a.ted", "other.raw 2 2 2 9 5 7");
    EXPECT_THROW(terrain->LoadLock(), std::runtime_error);
    EXPECT_FALSE(terrain->IsLoaded());
    // None of the newly parsed values 9, 5, 7 or other.raw shows up; the failed load leaves the
    // previous values in place.
    EXPECT_EQ(terrain->GetCellSize(), 0.5f);
    EXPECT_EQ(terrain->GetMin(), -1.0f);
    EXPECT_EQ(terrain->GetMax(), 1.0f);
    EXPECT_EQ(terrain->GetRawFileID(), "h.raw");
}

TEST_F(TerrainTest, UnopenableDescriptionIsNotWrapped)
{
    directory.Write("a.ted", "h.raw 2 1 1 1 0 1");
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("a.ted");
    // The manager accepted the id while the file existed; removing it now makes the open of the
    // description itself fail.
    std::filesystem::remove(directory.Path() / "a.ted");
    EXPECT_EQ(ErrorOf([&] { terrain->LoadLock(); }), "File a.ted open error");
    // Unlike parse and raw file errors, this one is neither wrapped nor logged.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(TerrainTest, SaveRefitsMinAndMaxAndWritesBothFiles)
{
    directory.Write("maps/h.raw", RawSamples({0, 0, 0, 0, 0, 0}));
    directory.Write("maps/a.ted", "h.raw 2 3 2 1.5 0 100");
    TSharedPtr<TTerrain> terrain = Load("maps/a.ted");
    const float heights[] = {10, 20, 30, 40, 50, 45};
    for (int i = 0; i < 6; ++i)
    {
        // Written at x = i % 3, y = i / 3, so 10, 20, 30 fill row y = 0 and 40, 50, 45 fill row y
        // = 1.
        terrain->GetHeightField().SetValue(TPoint(i % 3, i / 3), heights[i]);
    }
    // The range becomes 10..50, so a height h is stored as round((h - 10) / 40 * 65535): 30 gives
    // 32767.5 and becomes 32768, and 45 gives 57343.125 and becomes 57343.
    terrain->Save();

    EXPECT_EQ(terrain->GetMin(), 10.0f);
    EXPECT_EQ(terrain->GetMax(), 50.0f);
    // The description is rewritten one item per line, with width and height sharing a line and min
    // and max sharing another; the raw name is kept as given.
    EXPECT_EQ(directory.Read("maps/a.ted"), "h.raw\n2\n3 2\n1.5\n10 50\n");
    // Top row first, rounded to the nearest: 20 stands for 16383.75 and 40 for 49151.25.
    EXPECT_THAT(SamplesOf(directory.Read("maps/h.raw")),
                ElementsAre(49151, 65535, 57343, 0, 16384, 32768));
}

TEST_F(TerrainTest, LoadSaveLoadKeepsEverySample)
{
    // 0 and 65535 make the heights reach exactly -12.25 and 87.5, so the refit on save keeps that
    // range; a narrower range would change how every sample is written.
    std::vector<unsigned int> samples = {0, 65535};
    std::uint32_t state = 12345;
    while (samples.size() < 7 * 5)
    {
        // A linear congruential step; the top 16 bits of the 32-bit state give a sample in
        // 0..65535, until 7 * 5 = 35 samples exist.
        state = state * 1664525u + 1013904223u;
        samples.push_back(state >> 16);
    }
    const std::string raw = RawSamples(samples);
    directory.Write("h.raw", raw);
    directory.Write("a.ted", "h.raw 2 7 5 2 -12.25 87.5");
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    const std::vector<float> loaded = HeightsOf(*terrain);

    // Three save, unload and reload rounds show the raw bytes do not drift as samples become
    // heights and back.
    for (int round = 0; round < 3; ++round)
    {
        terrain->Save();
        EXPECT_EQ(directory.Read("h.raw"), raw) << "round " << round;
        EXPECT_EQ(directory.Read("a.ted"), "h.raw\n2\n7 5\n2\n-12.25 87.5\n");
        terrain->LoadUnlock();
        terrain->Unload();
        terrain->LoadLock();
    }
    // The heights after the last reload equal those of the first load.
    EXPECT_EQ(HeightsOf(*terrain), loaded);
}

TEST_F(TerrainTest, SavedMinAndMaxReadBackExactly)
{
    directory.Write("h.raw", RawSamples({0, 0}));
    directory.Write("a.ted", "h.raw 2 2 1 0.1 0 0");
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    // Six significant digits would move this terrain by a third of a unit.
    terrain->GetHeightField().SetValue(TPoint(0, 0), 123456.7f);
    terrain->GetHeightField().SetValue(TPoint(1, 0), 123556.7f);
    terrain->Save();
    // Both bounds are written with enough digits to read back the same float, and the cell size
    // 0.1 as 0.1.
    EXPECT_EQ(directory.Read("a.ted"), "h.raw\n2\n2 1\n0.1\n123456.7 123556.7\n");

    terrain->LoadUnlock();
    terrain->Unload();
    terrain->LoadLock();
    EXPECT_EQ(terrain->GetMin(), 123456.7f);
    EXPECT_EQ(terrain->GetMax(), 123556.7f);
    EXPECT_THAT(HeightsOf(*terrain), ElementsAre(123456.7f, 123556.7f));
}

TEST_F(TerrainTest, FlatTerrainSavesZeroSamplesAndReloadsAtMin)
{
    directory.Write("h.raw", RawSamples({7, 8, 9, 10}));
    directory.Write("a.ted", "h.raw 2 2 2 1 0 1");
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    terrain->GetHeightField().Fill(4.5f);
    // With all heights equal, min equals max and the range is zero, so every sample is written as
    // 0 and both bounds as 4.5.
    terrain->Save();
    EXPECT_THAT(SamplesOf(directory.Read("h.raw")), ElementsAre(0, 0, 0, 0));
    EXPECT_EQ(directory.Read("a.ted"), "h.raw\n2\n2 2\n1\n4.5 4.5\n");

    terrain->LoadUnlock();
    terrain->Unload();
    terrain->LoadLock();
    // A zero range maps every sample back to min.
    EXPECT_THAT(HeightsOf(*terrain), ElementsAre(4.5f, 4.5f, 4.5f, 4.5f));
}

TEST_F(TerrainTest, SaveWritesUnderANewRawNameAndIdentifier)
{
    directory.Write("h.raw", RawSamples({0, 65535}));
    directory.Write("a.ted", "h.raw 2 2 1 1 0 2");
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    std::filesystem::create_directories(directory.Path() / "copy");
    // The raw name is relative to the description, so under copy/b.ted it is written to
    // copy/heights/b.raw; the test makes both folders before saving.
    terrain->SetRawFileID("heights/b.raw");
    std::filesystem::create_directories(directory.Path() / "copy/heights");
    terrain->Save("copy/b.ted");
    EXPECT_EQ(directory.Read("copy/b.ted"), "heights/b.raw\n2\n2 1\n1\n0 2\n");
    EXPECT_THAT(SamplesOf(directory.Read("copy/heights/b.raw")), ElementsAre(0, 65535));
    // After saving under a new id, the manager hands out this same terrain for that id.
    EXPECT_EQ(manager->GetTerrain("copy/b.ted"), terrain);
}

TEST_F(TerrainTest, SaveThatCannotSucceedLeavesTheFilesAsTheyWere)
{
    directory.Write("h.raw", RawSamples({0, 65535}));
    const std::string description = "h.raw 2 2 1 1 0 2";
    directory.Write("a.ted", description);
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    // Row y = 0 is the only row; after each case's reset it holds 1 and 8, which a completed save
    // would refit to the range 1..8.
    terrain->GetHeightField().SetValue(TPoint(1, 0), 8.0f);

    struct TCase
    {
        std::function<void()> prepare;
        std::string error;
    };
    const TCase cases[] = {
        {[&] { terrain->SetRawFileID("nowhere/h.raw"); },
         "File nowhere/h.raw save error: no such file or directory"},
        {[&] { terrain->SetRawFileID(""); }, "Terrain a.ted has no usable raw file name: ''"},
        {[&] { terrain->SetRawFileID("my heights.raw"); },
         "Terrain a.ted has no usable raw file name: 'my heights.raw' (the description stores "
         "it as one word: it may hold no spaces)"},
        {[&] { terrain->SetRawFileID("A.ted"); },
         "Raw file name A.ted of terrain a.ted does not name a file of its own"},
        {[&] {
             terrain->GetHeightField().SetValue(TPoint(0, 0),
                                                -std::numeric_limits<float>::infinity());
         },
         "Terrain a.ted has an infinite height or cell size"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.error);
        // Each case starts from a savable state, a plain raw name and a finite height, before
        // prepare adds its one fault.
        terrain->SetRawFileID("h.raw");
        terrain->GetHeightField().SetValue(TPoint(0, 0), 1.0f);
        test.prepare();
        EXPECT_EQ(ErrorOf([&] { terrain->Save(); }), test.error);
        // Neither file changes on any of these failures.
        EXPECT_EQ(directory.Read("a.ted"), description);
        EXPECT_THAT(SamplesOf(directory.Read("h.raw")), ElementsAre(0, 65535));
        // Keeping 0 and 2 rather than 1 and 8 shows a failed save leaves min and max as they were.
        EXPECT_EQ(terrain->GetMin(), 0.0f);
        EXPECT_EQ(terrain->GetMax(), 2.0f);
    }

    terrain->SetRawFileID("h.raw");
    terrain->LoadUnlock();
    // Once unloaded the terrain has no grid, so Save refuses and the description keeps its text.
    terrain->Unload();
    EXPECT_EQ(ErrorOf([&] { terrain->Save(); }), "Terrain a.ted has no heights to save");
    EXPECT_EQ(directory.Read("a.ted"), description);
}

TEST(TerrainRootTest, RawFilesOutsideTheRootAreNeitherLoadedNorOverwritten)
{
    TTempDirectory directory;
    TCapturedLog log;
    const std::string secret = RawSamples({1, 2, 3, 4});
    directory.Write("secret.raw", secret);
    directory.Write("data/shared.raw", RawSamples({0, 65535}));
    directory.Write("data/maps/up.ted", "../shared.raw 2 2 1 1 0 10");
    // The file system is rooted at data/, so secret.raw sits outside it while data/shared.raw is
    // inside.
    TSharedPtr<TTerrainManager> manager(new TTerrainManager(
        TSharedPtr<Resource::TFileSystem>(new TRawFileSystem(directory.Root() + "data/"))));

    struct TCase
    {
        const char* id;
        const char* rawName;
    };
    const TCase cases[] = {
        {"a.ted", "../secret.raw"},
        {"a.ted", "x/../../secret.raw"},
        {"maps/b.ted", "x/../../../secret.raw"},
        {"maps/b.ted", "../../secret.raw"},
        {"maps/b.ted", "..\\..\\secret.raw"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.rawName);
        directory.Write(std::string("data/") + test.id,
                        std::string(test.rawName) + " 2 2 2 1 0 10");
        TSharedPtr<TTerrain> terrain = manager->GetTerrain(test.id);
        EXPECT_EQ(ErrorOf([&] { terrain->LoadLock(); }),
                  "Error in loading file " + std::string(test.id) + " (Raw file " + test.rawName +
                      " of terrain " + test.id + " is outside the file system's root)");
        EXPECT_FALSE(terrain->IsLoaded());
        manager->RemoveResource(terrain);
    }

    // A name that climbs only as far as the root is the terrain's own.
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("maps/up.ted");
    // The single row holds 0 and 10, from samples 0 and 65535 over the range 0..10.
    terrain->LoadLock();
    EXPECT_EQ(terrain->GetMax(), 10.0f);
    terrain->GetHeightField().SetValue(TPoint(0, 0), 5.0f);
    for (const char* rawName : {"../../secret.raw", "x/../../../secret.raw", "..\\..\\secret.raw"})
    {
        SCOPED_TRACE(rawName);
        // Save checks the raw name against the root as loading does, so none of these names is
        // written.
        terrain->SetRawFileID(rawName);
        EXPECT_EQ(ErrorOf([&] { terrain->Save(); }),
                  std::string("Raw file ") + rawName +
                      " of terrain maps/up.ted is outside the file system's root");
    }
    // The file outside the root and the description both keep their contents.
    EXPECT_EQ(directory.Read("secret.raw"), secret);
    EXPECT_EQ(directory.Read("data/maps/up.ted"), "../shared.raw 2 2 1 1 0 10");
    terrain->SetRawFileID("../shared.raw");
    // Heights 5 and 10 refit to min 5 and max 10, so the samples written to data/shared.raw are
    // again 0 and 65535.
    terrain->Save();
    EXPECT_THAT(SamplesOf(directory.Read("data/shared.raw")), ElementsAre(0, 65535));
    EXPECT_EQ(terrain->GetMin(), 5.0f);
    terrain->LoadUnlock();
}

/// Serves files from a directory, but fails every save of `failing` after its first byte.
class TFailingSaveFileSystem : public Resource::TFileSystem
{
public:
    // m_Files serves every call; only saves of the id equal to m_Failing are diverted to a failing
    // stream.
    TFailingSaveFileSystem(const std::string& root, std::string failing)
        : m_Files(new TRawFileSystem(root)), m_Failing(std::move(failing))
    {
    }

    bool IsExists(const Resource::TFileID& id) override { return m_Files->IsExists(id); }
    unsigned int GetSize(const Resource::TFileID& id) override { return m_Files->GetSize(id); }
    long GetLastModificationTime(const Resource::TFileID& id) override
    {
        return m_Files->GetLastModificationTime(id);
    }
    std::unique_ptr<std::istream> Open(const Resource::TFileID& id, bool binary) override
    {
        return m_Files->Open(id, binary);
    }
    std::unique_ptr<std::ostream> Save(const Resource::TFileID& id, bool binary) override
    {
        // Ids are compared as text, so only the exact id given fails.
        if (id.str() != m_Failing)
        {
            return m_Files->Save(id, binary);
        }
        // The stream accepts the first byte written and then fails, as a full device would.
        return std::make_unique<TFullStream>();
    }
    void Reset() override {}

private:
    // A stream over a device that takes one byte and is then full.
    class TFullStream : public std::ostream
    {
    public:
        // The buffer has no put area, so every character written goes through overflow.
        TFullStream() : std::ostream(&m_Buffer) {}

    private:
        struct TBuffer : std::streambuf
        {
            int_type overflow(int_type c) override
            {
                // The first call accepts c, with not_eof keeping a passed eof from reading as
                // failure; later calls return eof, and the ostream then marks itself bad.
                return m_Taken++ == 0 ? traits_type::not_eof(c) : traits_type::eof();
            }
            int m_Taken = 0;
        } m_Buffer;
    };

    TSharedPtr<TRawFileSystem> m_Files;
    std::string m_Failing;
};

TEST(TerrainSaveTest, AFailedDescriptionKeepsTheOldRawFileToo)
{
    TTempDirectory directory;
    directory.Write("h.raw", RawSamples({0, 65535}));
    directory.Write("a.ted", "h.raw 2 2 1 1 0 2");
    TSharedPtr<TTerrainManager> manager(new TTerrainManager(
        TSharedPtr<Resource::TFileSystem>(new TFailingSaveFileSystem(directory.Root(), "a.ted"))));
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("a.ted");
    terrain->LoadLock();
    terrain->GetHeightField().SetValue(TPoint(0, 0), 1.0f);
    terrain->GetHeightField().SetValue(TPoint(1, 0), 1.5f);
    // The description's save fails after one byte; this message carries no system reason, unlike
    // the missing-folder case.
    EXPECT_EQ(ErrorOf([&] { terrain->Save(); }), "File a.ted save error");
    // The description keeps its old text although its save had begun.
    EXPECT_EQ(directory.Read("a.ted"), "h.raw 2 2 1 1 0 2");
    EXPECT_THAT(SamplesOf(directory.Read("h.raw")), ElementsAre(0, 65535));
    // Only h.raw and a.ted remain in the folder, so nothing written along the way is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()),
                            std::filesystem::directory_iterator()),
              2)
        << "no temporary is left";
    terrain->LoadUnlock();
}

TEST_F(TerrainTest, CloneCopiesTheHeightsButNotTheFileIdentity)
{
    directory.Write("h.raw", RawSamples({0, 100, 200, 65535}));
    directory.Write("a.ted", "h.raw 2 2 2 3 -1 4");
    TSharedPtr<TTerrain> terrain = Load("a.ted");
    // Clone returns a TResource, cast back to reach the terrain getters.
    const TSharedPtr<Resource::TResource> copy = terrain->Clone();
    const auto& clone = static_cast<const TTerrain&>(*copy);
    EXPECT_EQ(clone.GetHeightField(), terrain->GetHeightField());
    EXPECT_EQ(clone.GetCellSize(), 3.0f);
    EXPECT_EQ(clone.GetMin(), -1.0f);
    EXPECT_EQ(clone.GetMax(), 4.0f);
    // The clone keeps the grid, cell size and range but has no raw name, file id or manager, and
    // it can be edited and saved.
    EXPECT_EQ(clone.GetRawFileID(), "");
    EXPECT_FALSE(clone.HasResourceManager());
    EXPECT_EQ(clone.GetFileID().str(), "");
    EXPECT_FALSE(clone.IsReadOnly());
    EXPECT_TRUE(clone.IsSavable());

    // A fresh terrain starts empty with cell size 1.
    TSharedPtr<TTerrain> fresh(new TTerrain());
    EXPECT_EQ(fresh->GetSize(), TSize(0, 0));
    EXPECT_EQ(fresh->GetCellSize(), 1.0f);
    EXPECT_EQ(fresh->GetMin(), 0.0f);
    EXPECT_EQ(fresh->GetMax(), 0.0f);
}

TEST_F(TerrainTest, ManagerKnowsTerrainDescriptionsOnly)
{
    struct TCase
    {
        const char* id;
        bool supported;
    };
    // Matching is on the last extension with exact case: .ted alone counts, while .TED, .tedx and
    // .ted.raw do not.
    const TCase cases[] = {{"a/b.ted", true},     {".ted", true},      {"a/b.TED", false},
                           {"ted", false},        {"a/b.tedx", false}, {"a/bted", false},
                           {"a/b.ted.raw", false}};
    for (const TCase& test : cases)
    {
        EXPECT_EQ(TTerrainManager::IsFileSupported(test.id), test.supported) << test.id;
    }
    EXPECT_THAT(TTerrainManager::GetSupportedExtensions(), ElementsAre("ted"));
    // Both calls return the same object, not a new list each time.
    EXPECT_EQ(&TTerrainManager::GetSupportedExtensions(),
              &TTerrainManager::GetSupportedExtensions());

    directory.Write("a.ted", "h.raw 2 1 1 1 0 1");
    directory.Write("a.TED", "h.raw 2 1 1 1 0 1");
    // An unsupported id gives a null pointer and adds nothing to the manager.
    EXPECT_FALSE(manager->GetTerrain("a.TED"));
    EXPECT_EQ(manager->GetResourceCount(), 0u);
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("a.ted");
    ASSERT_TRUE(terrain);
    // GetTerrain registers the terrain without loading it.
    EXPECT_FALSE(terrain->IsLoaded());
    EXPECT_EQ(manager->GetTerrain("a.ted"), terrain);
    EXPECT_EQ(manager->GetResourceCount(), 1u);
    // A supported id whose file is missing throws and also adds nothing.
    EXPECT_THROW(manager->GetTerrain("missing.ted"), Resource::TResourceNotFoundException);
    EXPECT_EQ(manager->GetResourceCount(), 1u);
}

} // namespace
} // namespace Testing
} // namespace Quarvo
