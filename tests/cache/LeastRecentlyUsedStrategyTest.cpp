/*
 * Checks the least-recently-used cache strategy against real files: which unlocked resources it
 * unloads once loaded sizes pass its limit, how it accounts resizes, unloads and strategy swaps,
 * and that it holds no pointer to resources or managers that are gone. Each fixture test calls
 * Build first and then drives loads through Use. A last test checks that the dummy strategy
 * unloads nothing, even at sizes near the unsigned maximum.
 */
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/cache/LeastRecentlyUsedStrategy.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestResource.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quarvo
{
namespace Testing
{
namespace
{

using Resource::TDummyStrategy;
using Resource::TLeastRecentlyUsedStrategy;
using Resource::TRawFileSystem;

/// A manager whose resources are files of given sizes.
class LeastRecentlyUsedStrategyTest : public ::testing::Test
{
protected:
    // Writes file r<i> with sizes[i] bytes for each entry and registers it; the expected sizes
    // below rely on each file's byte count being the size the strategy counts.
    void Build(unsigned int limit, const std::vector<unsigned int>& sizes)
    {
        strategy = new TLeastRecentlyUsedStrategy(limit);
        manager = new TTextResourceManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())), strategy);
        for (std::size_t i = 0; i < sizes.size(); ++i)
        {
            const std::string name = "r" + std::to_string(i);
            directory.Write(name, std::string(sizes[i], 'x'));
            resources.push_back(manager->GetText(name));
        }
    }
    // Locking loads the resource and marks it used; unlocking right away leaves it loaded but open
    // to eviction.
    void Use(std::size_t index)
    {
        resources[index]->LoadLock();
        resources[index]->LoadUnlock();
    }
    std::vector<bool> Loaded() const
    {
        std::vector<bool> loaded;
        for (const auto& r : resources)
        {
            loaded.push_back(r->IsLoaded());
        }
        return loaded;
    }

    // Members are destroyed in reverse order, so the resources, manager and strategy go before the
    // temporary directory is removed.
    TTempDirectory directory;
    TSharedPtr<TLeastRecentlyUsedStrategy> strategy;
    TSharedPtr<TTextResourceManager> manager;
    std::vector<TSharedPtr<TTextResource>> resources;
};

TEST_F(LeastRecentlyUsedStrategyTest, EvictsTheLeastRecentlyUsedUnlockedResource)
{
    Build(300, {100, 100, 100, 100});
    Use(0);
    Use(1);
    Use(2);
    // After the uses 0, 1, 2, 0 the order from oldest is 1, 2, 0, so loading 3 (400 bytes > 300)
    // evicts 1 alone.
    Use(0); // 1 is now the least recently used
    EXPECT_EQ(strategy->GetCurrentSize(), 300u) << "sizes summing to the limit evict nothing";
    Use(3);
    EXPECT_EQ(Loaded(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(strategy->GetCurrentSize(), 300u);
}

TEST_F(LeastRecentlyUsedStrategyTest, LockedResourcesAreNeverEvicted)
{
    Build(150, {100, 100, 100});
    resources[0]->LoadLock();
    resources[1]->LoadLock();
    // Both locked, 200 bytes stay loaded above the limit of 150. Loading 2 then brings it to 300,
    // and evicting the unlocked 0 leaves 200, with 1 still locked.
    EXPECT_EQ(strategy->GetCurrentSize(), 200u) << "everything locked: the size stays over";
    resources[0]->LoadUnlock();
    Use(2);
    EXPECT_EQ(Loaded(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(strategy->GetCurrentSize(), 200u);
}

TEST_F(LeastRecentlyUsedStrategyTest, LimitZeroKeepsOnlyTheResourceBeingLoaded)
{
    Build(0, {10, 10, 10});
    Use(0);
    Use(1);
    Use(2);
    // With limit 0, each load evicts every other unlocked resource, so only the last one stays: 10
    // bytes.
    EXPECT_EQ(Loaded(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(strategy->GetCurrentSize(), 10u);
}

TEST_F(LeastRecentlyUsedStrategyTest, NeverUsedResourcesGoLast)
{
    Build(200, {100, 100, 100});
    resources[0]->Load(); // loaded without a use: keeps the unused stamp
    EXPECT_EQ(resources[0]->GetCacheData(), TLeastRecentlyUsedStrategy::kUnusedStamp);
    Use(1);
    Use(2);
    // Loading 2 reaches 300 > 200; 1 is evicted although 0 was loaded earlier, because a resource
    // that still has the unused stamp is evicted last.
    EXPECT_EQ(Loaded(), (std::vector<bool>{true, false, true}));
}

TEST_F(LeastRecentlyUsedStrategyTest, ResizeOfALoadedResourceIsAccountedAndEnforced)
{
    Build(350, {100, 100});
    Use(0);
    Use(1);
    resources[1]->SetSize(300);
    // Growing 1 to 300 gives 400 > 350, so 0 is evicted and 300 remain.
    EXPECT_EQ(strategy->GetCurrentSize(), 300u) << "raised by 200, then 0 was evicted";
    EXPECT_EQ(Loaded(), (std::vector<bool>{false, true}));

    resources[0]->SetSize(50); // not loaded: nothing to account
    EXPECT_EQ(strategy->GetCurrentSize(), 300u);
    resources[1]->Unload();
    EXPECT_EQ(strategy->GetCurrentSize(), 0u);
}

TEST_F(LeastRecentlyUsedStrategyTest, UnloadSubtractsExactlyWhatTheLoadCounted)
{
    Build(1000, {100});
    Use(0);
    // A size change the strategy cannot see (here: no notification) must not skew the account.
    resources[0]->SetCacheData(0);
    manager->SetCacheStrategy(TSharedPtr<Resource::TCacheStrategy>(new TDummyStrategy()));
    // The dummy strategy is in place, so the growth to 500 is never reported; the unload
    // afterwards must give 0, not wrap below zero.
    resources[0]->SetSize(500);
    manager->SetCacheStrategy(strategy);
    resources[0]->Unload();
    EXPECT_EQ(strategy->GetCurrentSize(), 0u);

    // A load counted by another strategy: the unload subtracts nothing and never wraps.
    resources[0]->LoadLock();
    resources[0]->LoadUnlock();
    TSharedPtr<TLeastRecentlyUsedStrategy> fresh(new TLeastRecentlyUsedStrategy(1000));
    manager->SetCacheStrategy(fresh);
    // This load was counted by the old strategy, so fresh starts at 0 and must still read 0 after
    // the unload.
    resources[0]->Unload();
    EXPECT_EQ(fresh->GetCurrentSize(), 0u);
}

TEST_F(LeastRecentlyUsedStrategyTest, AStrategyAManagerLeftNeverUnloadsThatManagersResources)
{
    Build(250, {100, 100, 100});
    // A second manager shares the strategy, loads a resource, then moves to another strategy.
    TSharedPtr<TTextResourceManager> other(new TTextResourceManager(
        TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())), strategy));
    directory.Write("other", std::string(100, 'x'));
    TSharedPtr<TTextResource> leaving = other->GetText("other");
    leaving->LoadLock();
    leaving->LoadUnlock();
    other->SetCacheStrategy(TSharedPtr<Resource::TCacheStrategy>(new TDummyStrategy()));

    // The shared strategy must find room among its own manager's resources only.
    Use(0);
    Use(1);
    // Own resources reach 300 against a limit of 250, plus the 100 loaded earlier through the
    // other manager; room must come from 0 or 1, never from leaving.
    Use(2);
    EXPECT_TRUE(leaving->IsLoaded()) << "the strategy left behind must not evict it";
    EXPECT_TRUE(resources[2]->IsLoaded());

    // Once that manager and its resource are gone, the strategy holds no pointer to it (under
    // AddressSanitizer an eviction through a stale pointer is a use after free).
    other = nullptr;
    leaving = nullptr;
    // Two full rounds force repeated evictions, so any stale pointer to the destroyed resource
    // would be visited.
    for (std::size_t round = 0; round < 2; ++round)
    {
        for (std::size_t i = 0; i < resources.size(); ++i)
        {
            Use(i);
        }
    }
    EXPECT_TRUE(resources[2]->IsLoaded());
}

TEST_F(LeastRecentlyUsedStrategyTest, RemovedLoadedResourceStaysCountedUntilItsUnload)
{
    Build(1000, {100, 100});
    Use(0);
    Use(1);
    manager->RemoveResource(TSharedPtr<Resource::TResource>(resources[0]));
    // Removal from the manager does not change the count; only the unload takes its 100 bytes off.
    EXPECT_EQ(strategy->GetCurrentSize(), 200u);
    resources[0]->Unload();
    EXPECT_EQ(strategy->GetCurrentSize(), 100u);
}

TEST_F(LeastRecentlyUsedStrategyTest, ResourceRemovedThenDestroyedCannotBeEvictedAfterwards)
{
    Build(150, {100, 100});
    Use(0);
    manager->RemoveResource(TSharedPtr<Resource::TResource>(resources[0]));
    resources[0] = nullptr; // destroyed while the strategy still counts its load
    // Loading 1 brings the count to 200 > 150, the destroyed resource's 100 bytes included, which
    // starts an eviction walk.
    Use(1);                 // over the limit: the walk must not touch the destroyed resource
    EXPECT_TRUE(resources[1]->IsLoaded());
}

TEST_F(LeastRecentlyUsedStrategyTest, ManagerDestructionUnloadsThroughTheStrategy)
{
    Build(1000, {100, 100});
    Use(0);
    Use(1);
    manager = nullptr;
    // Destroying the manager unloads both resources with the strategy notified, so the count goes
    // back to 0.
    EXPECT_EQ(strategy->GetCurrentSize(), 0u);
}

TEST(DummyStrategyTest, NeverUnloadsAnything)
{
    TTempDirectory directory;
    TSharedPtr<TTextResourceManager> manager(
        new TTextResourceManager(TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())),
                                 TSharedPtr<Resource::TCacheStrategy>(new TDummyStrategy())));
    std::vector<TSharedPtr<TMemoryResource>> resources;
    for (int i = 0; i < 3; ++i)
    {
        directory.Write("m" + std::to_string(i), "");
        TSharedPtr<TMemoryResource> r(
            new TMemoryResource(manager.Get(), "m" + std::to_string(i), 0xFFFFFFF0u));
        manager->AddResource(r);
        r->LoadLock();
        r->LoadUnlock();
        r->SetSize(0xFFFFFFFFu);
        resources.push_back(r);
    }
    for (const auto& r : resources)
    {
        EXPECT_TRUE(r->IsLoaded());
    }
}

} // namespace
} // namespace Testing
} // namespace Quarvo
