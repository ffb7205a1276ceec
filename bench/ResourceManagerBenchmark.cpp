// Lookup cost of registered resources as a directory grows, and the per-event cost of the
// least-recently-used strategy with a saturated budget.
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/cache/LeastRecentlyUsedStrategy.h>
#include <Quarvo/Resource/core/FileID.h>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace Quarvo
{
namespace Bench
{
namespace
{

std::vector<TFileID> ShuffledIdentifiers(int count)
{
    std::vector<TFileID> ids;
    ids.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        ids.push_back(NumberedFileID(i));
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
    return ids;
}

// Registered-resource lookup through the manager; the cost must not grow with the count.
void BM_ManagerLookup(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TSharedPtr<TEmptyResourceManager> manager(
        new TEmptyResourceManager(TSharedPtr<TFileSystem>(new TConstantFileSystem()),
                                  TSharedPtr<TCacheStrategy>(new Resource::TDummyStrategy())));
    const std::vector<TFileID> ids = ShuffledIdentifiers(count);
    for (const TFileID& id : ids)
    {
        manager->Get(id);
    }
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        benchmark::DoNotOptimize(manager->GetResource(ids[next]));
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_ManagerLookup)->Arg(1000)->Arg(10000)->Arg(100000);

// Baseline: a table keyed by the identifier's four-character hash, in which identifiers that
// share a directory prefix all collide.
void BM_FourCharacterHashLookup(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    struct TEqual
    {
        bool operator()(const TFileID& a, const TFileID& b) const { return a == b; }
    };
    std::unordered_map<TFileID, int, Resource::TFileIDHash, TEqual> table;
    const std::vector<TFileID> ids = ShuffledIdentifiers(count);
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        table.emplace(ids[i], static_cast<int>(i));
    }
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        benchmark::DoNotOptimize(table.find(ids[next]));
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_FourCharacterHashLookup)->Arg(1000)->Arg(10000);

// One lock and unlock of a resource that is not loaded, with every other resource tracked:
// under the least-recently-used strategy with a full budget each iteration loads one resource
// and evicts one.
template <class TMakeStrategy>
void RunLockCycle(benchmark::State& state, TMakeStrategy makeStrategy)
{
    const int count = static_cast<int>(state.range(0));
    TSharedPtr<TEmptyResourceManager> manager(new TEmptyResourceManager(
        TSharedPtr<TFileSystem>(new TConstantFileSystem()), makeStrategy(count / 2)));
    std::vector<TSharedPtr<TResource>> resources;
    resources.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        resources.push_back(manager->Get(NumberedFileID(i)));
    }
    for (int i = 0; i < count; ++i) // fill the budget and start evicting
    {
        resources[i]->LoadLock();
        resources[i]->LoadUnlock();
    }
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        TResource* resource = resources[next].Get();
        resource->LoadLock();
        resource->LoadUnlock();
        next = next + 1 == resources.size() ? 0 : next + 1;
    }
}

void BM_LeastRecentlyUsedLockCycle(benchmark::State& state)
{
    RunLockCycle(
        state, [](unsigned int limit)
        { return TSharedPtr<TCacheStrategy>(new Resource::TLeastRecentlyUsedStrategy(limit)); });
}
BENCHMARK(BM_LeastRecentlyUsedLockCycle)->Arg(1000)->Arg(100000);

// Baseline: the same cycle under the strategy that does nothing.
void BM_DummyLockCycle(benchmark::State& state)
{
    RunLockCycle(state, [](unsigned int)
                 { return TSharedPtr<TCacheStrategy>(new Resource::TDummyStrategy()); });
}
BENCHMARK(BM_DummyLockCycle)->Arg(100000);

} // namespace
} // namespace Bench
} // namespace Quarvo
