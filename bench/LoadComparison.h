#ifndef QUARVO_BENCH_LOADCOMPARISON_H
#define QUARVO_BENCH_LOADCOMPARISON_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace Quarvo
{
namespace Bench
{

/// Times a load beside the cost it is measured against, in interleaved rounds: each iteration of
/// `state` runs both once, alternating which goes first, so that both see the same machine
/// load. The iteration time reported is the wall time of both. The counters give the median of
/// each in milliseconds of the thread's CPU time (user and system: on a shared machine it does
/// not count the time the thread waits for a core) and their ratio `load/ref` (1.15: the load
/// takes 15% longer than its reference) together with `ref/load`, the load's speed as a fraction
/// of the reference's; `wall_load/ref` is the ratio of the wall-time medians.
///
/// `load` and `reference` are callables timed as a whole; `between` runs after each call to
/// `load`, untimed (to free what it built, for example).
/// The rounds each comparison runs.
constexpr int Rounds = 15;

/// Registers a benchmark that calls CompareInRounds: BENCHMARK(BM_X)->Apply(InRounds).
inline void InRounds(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseManualTime()->Iterations(Rounds)->Unit(benchmark::kMillisecond);
}

/// A directory of its own under the system's temporary directory for a benchmark's input
/// files, removed with everything in it when the object goes.
class TInputDirectory
{
public:
    TInputDirectory()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_Path = pattern;
    }
    ~TInputDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    TInputDirectory(const TInputDirectory&) = delete;
    TInputDirectory& operator=(const TInputDirectory&) = delete;

    /// The directory, with a trailing slash, as the raw file system takes it.
    std::string Root() const { return m_Path.string() + "/"; }
    std::filesystem::path Path(const char* file) const { return m_Path / file; }
    std::int64_t Size(const char* file) const
    {
        return static_cast<std::int64_t>(std::filesystem::file_size(m_Path / file));
    }

private:
    std::filesystem::path m_Path;
};

template <class TLoad, class TBetween, class TReference>
void CompareInRounds(benchmark::State& state, TLoad&& load, TBetween&& between,
                     TReference&& reference)
{
    using TClock = std::chrono::steady_clock;
    struct TTimes
    {
        std::vector<double> wall;
        std::vector<double> cpu;
    };
    TTimes loadTimes;
    TTimes referenceTimes;
    const auto threadTime = []
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    const auto timeOf = [&](auto&& call, TTimes& times)
    {
        const double cpuStart = threadTime();
        const TClock::time_point start = TClock::now();
        call();
        const double wall = std::chrono::duration<double>(TClock::now() - start).count();
        times.cpu.push_back(threadTime() - cpuStart);
        times.wall.push_back(wall);
        return wall;
    };
    bool loadFirst = true;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        double wall = 0.0;
        if (loadFirst)
        {
            wall += timeOf(load, loadTimes);
            between();
            wall += timeOf(reference, referenceTimes);
        }
        else
        {
            wall += timeOf(reference, referenceTimes);
            wall += timeOf(load, loadTimes);
            between();
        }
        loadFirst = !loadFirst;
        state.SetIterationTime(wall);
    }
    const auto median = [](std::vector<double>& times)
    {
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
    };
    if (loadTimes.cpu.empty())
    {
        return;
    }
    const double loadMedian = median(loadTimes.cpu);
    const double referenceMedian = median(referenceTimes.cpu);
    state.counters["load_ms"] = loadMedian * 1e3;
    state.counters["ref_ms"] = referenceMedian * 1e3;
    state.counters["load/ref"] = loadMedian / referenceMedian;
    state.counters["ref/load"] = referenceMedian / loadMedian;
    state.counters["wall_load/ref"] = median(loadTimes.wall) / median(referenceTimes.wall);
}

} // namespace Bench
} // namespace Quarvo

#endif
