// glTF export and import of a 60-bone, 23,000-frame skeletal animation, each beside its
// baseline, in the same run:
// - export (build the asset and write the .glb) against loading the animation from its .san;
// - import (read the .glb, resample, write the .san) against loading and saving the .san.
// After the table, the two ratios are printed, of real time (the goal) and of CPU time (steadier
// on a busy machine). ExportVsLoad and ImportVsLoadAndSave run each comparison in interleaved
// rounds instead, each call beside its baseline, and give the medians' ratios as counters (CPU
// time of the thread, and wall time), which hold up better when other programs share the
// machine. The inputs are generated into a temporary directory on first use and removed at exit.
#include <Quarvo/Interchange/GltfExporter.h>
#include <Quarvo/Interchange/GltfImporter.h>
#include <Quarvo/Resource.h>

#include "LoadComparison.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

namespace Quarvo
{
namespace Bench
{
namespace
{

using Resource::TAnimationKey;
using Resource::TRawFileSystem;
using Resource::TSkeletalAnimation;
using Resource::TSkeletalAnimationManager;
using System::TSharedPtr;

constexpr int BoneCount = 60;
constexpr int FrameCount = 23000;
constexpr int FrameRate = 30;

struct TFixture
{
    std::filesystem::path directory;

    TFixture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-gltf-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        directory = pattern;
        // A smooth motion: each bone turns about its own axis and sways.
        std::vector<std::u16string> names;
        std::vector<std::vector<TAnimationKey>> keys(BoneCount,
                                                     std::vector<TAnimationKey>(FrameCount));
        for (int b = 0; b < BoneCount; ++b)
        {
            names.push_back(System::ToWide("bone" + std::to_string(b)));
            for (int f = 0; f < FrameCount; ++f)
            {
                const float angle =
                    0.01f * static_cast<float>(f) * (1.0f + 0.1f * static_cast<float>(b));
                TAnimationKey& key = keys[b][f];
                key.translation =
                    Math::Vec3(std::sin(angle), 0.1f * static_cast<float>(b), std::cos(angle));
                key.rotation =
                    Math::Quaternion(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2));
                key.scale = 1.0f;
            }
        }
        TSharedPtr<Resource::SkeletalAnimationLoader::TBinarySkeletalAnimationLoader> writer(
            new Resource::SkeletalAnimationLoader::TBinarySkeletalAnimationLoader());
        writer->SetFrameRate(FrameRate);
        std::ofstream out(directory / "walk.san", std::ios::binary);
        writer->SaveStream(out, names, keys, {});
    }

    ~TFixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::string Root() const { return directory.string() + "/"; }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

TSharedPtr<TSkeletalAnimationManager> Manager()
{
    return TSharedPtr<TSkeletalAnimationManager>(new TSkeletalAnimationManager(
        TSharedPtr<Resource::TFileSystem>(new TRawFileSystem(Fixture().Root()))));
}

// walk.san through a manager of its own, loaded and locked while the object lives.
struct TLoadedWalk
{
    TSharedPtr<TSkeletalAnimationManager> manager = Manager();
    TSharedPtr<TSkeletalAnimation> animation =
        manager->GetSkeletalAnimation(Resource::TFileID("walk.san"));

    TLoadedWalk() { animation->LoadLock(); }
    ~TLoadedWalk() { animation->LoadUnlock(); }
    TLoadedWalk(const TLoadedWalk&) = delete;
    TLoadedWalk& operator=(const TLoadedWalk&) = delete;
};

// One load of walk.san through `manager`, unloaded again.
void LoadOnce(TSkeletalAnimationManager& manager, TSkeletalAnimation& animation)
{
    animation.LoadLock();
    benchmark::DoNotOptimize(animation.GetKeyLists().data());
    animation.LoadUnlock();
    manager.UnloadAllResource();
}

// One load of walk.san and one save of it as copy.san.
void LoadAndSaveOnce(TSkeletalAnimationManager& manager)
{
    const TSharedPtr<TSkeletalAnimation> animation =
        manager.GetSkeletalAnimation(Resource::TFileID("walk.san"));
    animation->LoadLock();
    animation->LoadUnlock();
    animation->Save(Resource::TFileID("copy.san"));
    manager.RemoveResource(Resource::TFileID("copy.san"));
}

void ExportOnce(const TSkeletalAnimation& animation, const std::string& path)
{
    Interchange::TGltfExporter exporter;
    exporter.AddSkeletalAnimation(animation, "walk", nullptr);
    exporter.Write(path);
}

void ImportOnce(const std::string& path)
{
    const Interchange::TGltfImporter importer({}, FrameRate);
    Interchange::TGltfImporter::WriteFiles((Fixture().directory / "imported").string(),
                                           importer.Import(path), true);
}

// Writes walk.san as import.glb once (what the imports read); returns its path.
std::string ExportedAsset()
{
    static const std::string path = []
    {
        const TLoadedWalk walk;
        std::string glb = (Fixture().directory / "import.glb").string();
        ExportOnce(*walk.animation, glb);
        return glb;
    }();
    return path;
}

void LoadSan(benchmark::State& state)
{
    TSharedPtr<TSkeletalAnimationManager> manager = Manager();
    const TSharedPtr<TSkeletalAnimation> animation =
        manager->GetSkeletalAnimation(Resource::TFileID("walk.san"));
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        LoadOnce(*manager, *animation);
    }
}

void ExportGlb(benchmark::State& state)
{
    const TLoadedWalk walk;
    const std::string glb = (Fixture().directory / "walk.glb").string();
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        ExportOnce(*walk.animation, glb);
    }
}

void LoadAndSaveSan(benchmark::State& state)
{
    TSharedPtr<TSkeletalAnimationManager> manager = Manager();
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        LoadAndSaveOnce(*manager);
    }
}

void ImportGlb(benchmark::State& state)
{
    const std::string glb = ExportedAsset();
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        ImportOnce(glb);
    }
}

// Export against loading the .san, interleaved.
void ExportVsLoad(benchmark::State& state)
{
    const TLoadedWalk walk;
    const std::string glb = (Fixture().directory / "walk.glb").string();
    TSharedPtr<TSkeletalAnimationManager> loads = Manager();
    const TSharedPtr<TSkeletalAnimation> loaded =
        loads->GetSkeletalAnimation(Resource::TFileID("walk.san"));
    CompareInRounds(
        state, [&] { ExportOnce(*walk.animation, glb); }, [] {},
        [&] { LoadOnce(*loads, *loaded); });
}

// Import against loading and saving the .san, interleaved.
void ImportVsLoadAndSave(benchmark::State& state)
{
    const std::string glb = ExportedAsset();
    TSharedPtr<TSkeletalAnimationManager> manager = Manager();
    CompareInRounds(
        state, [&] { ImportOnce(glb); }, [] {}, [&] { LoadAndSaveOnce(*manager); });
}

// The console table, then each measurement against its baseline.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            m_Times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        Ratio("ExportGlb", "LoadSan");
        Ratio("ImportGlb", "LoadAndSaveSan");
    }

private:
    void Ratio(const std::string& measured, const std::string& baseline)
    {
        const auto a = m_Times.find(measured);
        const auto b = m_Times.find(baseline);
        if (a != m_Times.end() && b != m_Times.end() && b->second.first > 0.0 &&
            b->second.second > 0.0)
        {
            std::printf("%s / %s = %.2f (goal: at most 2; CPU time: %.2f)\n", measured.c_str(),
                        baseline.c_str(), a->second.first / b->second.first,
                        a->second.second / b->second.second);
        }
    }

    // Real and CPU time per benchmark.
    std::map<std::string, std::pair<double, double>> m_Times;
};

} // namespace
} // namespace Bench
} // namespace Quarvo

int main(int argc, char** argv)
{
    using namespace Quarvo::Bench;
    benchmark::RegisterBenchmark("LoadSan", LoadSan)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ExportGlb", ExportGlb)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadAndSaveSan", LoadAndSaveSan)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ImportGlb", ImportGlb)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ExportVsLoad", ExportVsLoad)->Apply(InRounds);
    benchmark::RegisterBenchmark("ImportVsLoadAndSave", ImportVsLoadAndSave)->Apply(InRounds);
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
