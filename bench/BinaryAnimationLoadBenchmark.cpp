// Loading a binary skeletal and a binary general animation (each about 32 MB) through their
// managers, each beside reading the same file into a fresh buffer: the disk (here the page
// cache) is the limit the loaders are measured against. Both run in interleaved rounds; the
// counters give their medians and the ratio (see LoadComparison.h). The loads aim at 1.2 times
// the time of the read or better: load/ref of at most 1.2.
#include "LoadComparison.h"

#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/GeneralAnimation.h>
#include <Quarvo/Resource/resources/GeneralAnimationLoaderManager.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Bench
{
namespace
{

using Resource::TAnimationKey;
using Resource::TFileID;
using Resource::TFileSystem;
using Resource::GeneralAnimationLoader::TGeneralAnimationLoader;
using Resource::GeneralAnimationLoader::TGeneralAnimationLoaderManager;
using Resource::SkeletalAnimationLoader::TSkeletalAnimationLoader;
using Resource::SkeletalAnimationLoader::TSkeletalAnimationLoaderManager;
using System::TSharedPtr;

constexpr int BoneCount = 60;
constexpr int SkeletalFrames = 15000;
constexpr int GeneralFrames = 900000;
const char* const SkeletalFile = "run.san";
const char* const GeneralFile = "door.gan";

TAnimationKey Key(int track, int frame)
{
    TAnimationKey key;
    const auto t = static_cast<float>(track);
    const auto f = static_cast<float>(frame);
    key.rotation =
        Math::Quaternion::FromAxisAngle(Math::Vec3(std::sin(t), 1.0f, std::cos(t)), 0.01f * f);
    key.translation = Math::Vec3(0.01f * f, std::sin(0.1f * f), 0.5f * t);
    key.scale = 1.0f + 0.001f * static_cast<float>(frame % 100);
    return key;
}

// The input files, written once per run into a directory of their own.
class TInputFiles : public TInputDirectory
{
public:
    TInputFiles()
    {
        {
            TSkeletalAnimationLoader::TBoneNames names;
            TSkeletalAnimationLoader::TKeyLists keys(BoneCount);
            for (int bone = 0; bone < BoneCount; ++bone)
            {
                names.push_back(u"Bone" + std::u16string(1, static_cast<char16_t>(u'A' + bone)));
                for (int frame = 0; frame < SkeletalFrames; ++frame)
                {
                    keys[static_cast<std::size_t>(bone)].push_back(Key(bone, frame));
                }
            }
            auto loader = TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(SkeletalFile);
            loader->SetFrameRate(30);
            std::ofstream out(Path(SkeletalFile), std::ios::binary);
            loader->SaveStream(out, names, keys, {{u"Step", {0.5f}}});
        }
        {
            TGeneralAnimationLoader::TKeyList keys;
            for (int frame = 0; frame < GeneralFrames; ++frame)
            {
                keys.push_back(Key(1, frame));
            }
            auto loader = TGeneralAnimationLoaderManager::GetSingleton().FindLoader(GeneralFile);
            loader->SetFrameRate(30);
            std::ofstream out(Path(GeneralFile), std::ios::binary);
            loader->SaveStream(out, keys, {{u"Open", {1.0f}}});
        }
    }
};

const TInputFiles& Inputs()
{
    static const TInputFiles inputs;
    return inputs;
}

// The reference: the whole file read into a buffer allocated for it.
void ReadIntoFreshBuffer(const char* file)
{
    const auto size = static_cast<std::size_t>(Inputs().Size(file));
    std::ifstream in(Inputs().Path(file), std::ios::binary);
    std::vector<char> bytes(size);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    benchmark::DoNotOptimize(bytes.data());
}

template <class TManager, class TGet>
void CompareLoad(benchmark::State& state, const char* file, TGet get)
{
    TSharedPtr<TManager> manager(
        new TManager(TSharedPtr<TFileSystem>(new Resource::TRawFileSystem(Inputs().Root()))));
    auto animation = get(*manager, TFileID(file));
    CompareInRounds(
        state, [&] { animation->Load(); }, [&] { animation->Unload(); },
        [&] { ReadIntoFreshBuffer(file); });
    state.SetBytesProcessed(state.iterations() * Inputs().Size(file) * 2);
}

void BM_SkeletalAnimationVsRead(benchmark::State& state)
{
    CompareLoad<Resource::TSkeletalAnimationManager>(state, SkeletalFile,
                                                     [](auto& manager, const TFileID& id)
                                                     { return manager.GetSkeletalAnimation(id); });
}
BENCHMARK(BM_SkeletalAnimationVsRead)->Apply(InRounds);

void BM_GeneralAnimationVsRead(benchmark::State& state)
{
    CompareLoad<Resource::TGeneralAnimationManager>(state, GeneralFile,
                                                    [](auto& manager, const TFileID& id)
                                                    { return manager.GetGeneralAnimation(id); });
}
BENCHMARK(BM_GeneralAnimationVsRead)->Apply(InRounds);

} // namespace
} // namespace Bench
} // namespace Quarvo
