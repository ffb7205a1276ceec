// The scoped load lock, used as a caller would: around reads of a managed resource.
#include <Quarvo/Resource/core/LoadLock.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/TerrainManager.h>

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace Quarvo
{
namespace Resource
{
namespace
{

class LoadLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory.Write("h.raw", std::string(4, '\xff'));
        directory.Write("a.ted", "h.raw 2 2 1 1 0 5");
        directory.Write("short.ted", "short.raw 2 2 1 1 0 5");
        directory.Write("short.raw", "x");
    }

    Testing::TTempDirectory directory;
    TSharedPtr<TTerrainManager> terrains{
        new TTerrainManager(TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())))};
};

TEST_F(LoadLockTest, LoadsAndLocksForTheScopeOnly)
{
    const TSharedPtr<TTerrain> terrain = terrains->GetTerrain("a.ted");
    {
        // Constructing the lock loads the terrain and takes one load lock for the lock's lifetime.
        const TLoadLock<TTerrain> lock(terrain);
        EXPECT_TRUE(lock->IsLoaded());
        EXPECT_EQ(terrain->GetLoadLockCount(), 1u);
        EXPECT_EQ((*lock).GetHeightField().GetValue(Math::TPoint(0, 0)), 5.0f);
        EXPECT_EQ(lock.Get(), terrain);
    }
    EXPECT_EQ(terrain->GetLoadLockCount(), 0u);
    EXPECT_TRUE(terrain->IsLoaded()) << "unlocking never unloads";
}

TEST_F(LoadLockTest, UnlocksWhenTheScopeIsLeftByAnException)
{
    const TSharedPtr<TTerrain> terrain = terrains->GetTerrain("a.ted");
    // The lock's destructor runs while the exception unwinds, so the count is back to 0
    // afterwards.
    EXPECT_THROW(
        {
            const TLoadLock<TTerrain> lock(terrain);
            throw std::runtime_error("caller's failure");
        },
        std::runtime_error);
    EXPECT_EQ(terrain->GetLoadLockCount(), 0u);
}

TEST_F(LoadLockTest, AFailedLoadLeavesNothingLocked)
{
    const TSharedPtr<TTerrain> terrain = terrains->GetTerrain("short.ted");
    // The load throws inside the constructor, so no lock is held and the count stays 0.
    EXPECT_THROW(TLoadLock<TTerrain> lock(terrain), std::runtime_error);
    EXPECT_EQ(terrain->GetLoadLockCount(), 0u);
    EXPECT_FALSE(terrain->IsLoaded());
}

TEST_F(LoadLockTest, AMovedLockUnlocksOnce)
{
    const TSharedPtr<TTerrain> terrain = terrains->GetTerrain("a.ted");
    {
        TLoadLock<TTerrain> first(terrain);
        // Moving hands the one lock over: the count stays 1 and reaches 0 only once, when both
        // objects leave the scope.
        const TLoadLock<TTerrain> second(std::move(first));
        EXPECT_EQ(terrain->GetLoadLockCount(), 1u);
    }
    EXPECT_EQ(terrain->GetLoadLockCount(), 0u);
}

} // namespace
} // namespace Resource
} // namespace Quarvo
