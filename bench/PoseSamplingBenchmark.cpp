// Sampling skeletal animations, measured against a plain scalar sampler of the same keys: the
// keys of one frame stored together, the key index found once per time, translation and scale
// blended linearly and rotations by the library's Slerp.
//
// Three ways of taking every bone of a pose are timed in interleaved rounds, and the medians are
// printed side by side with their ratios:
// - the scalar sampler above;
// - TSkeletalAnimation::SamplePose;
// - the per-bone calls GetBoneTranslation, GetBoneRotation and GetBoneScale for each bone;
// - the per-bone call SampleBone for each bone;
// - the three per-bone calls on a second load of the same file that no pose has been taken from
//   (so they read the key lists rather than the copy a pose builds).
// Each runs on a 60-bone animation of 23302 frames (50 MB of keys) at random times and played
// forward at 60 poses a second, and on a 60-bone animation of 64 frames played forward.
// The inputs are written to a temporary directory and removed at exit.
#include <Quarvo/Math/Quaternion.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace Quarvo
{
namespace Bench
{
namespace
{

using Resource::TAnimationKey;
using Resource::TFileSystem;
using Resource::TRawFileSystem;
using Resource::TSkeletalAnimation;
using Resource::TSkeletalAnimationManager;
using Resource::SkeletalAnimationLoader::TSkeletalAnimationLoader;
using Resource::SkeletalAnimationLoader::TSkeletalAnimationLoaderManager;
using System::TSharedPtr;

constexpr int Bones = 60;
constexpr int FrameRate = 30;
constexpr int LongFrames = 23302;
constexpr int ShortFrames = 64;
// Poses per timed run, and rounds per measurement.
constexpr int PosesPerRun = 2000;
constexpr int Rounds = 9;

// Captured motion is smooth: every bone turns about its own axis at its own rate (0.01 to 0.2
// radians a frame), sways and breathes a little.
TAnimationKey SmoothKey(int bone, int frame)
{
    const auto b = static_cast<float>(bone);
    const auto f = static_cast<float>(frame);
    TAnimationKey key;
    const float rate = 0.01f + 0.19f * b / static_cast<float>(Bones - 1);
    key.rotation = Math::Quaternion::FromAxisAngle(Math::Vec3(std::cos(b), 0.5f, std::sin(b)),
                                                   rate * f + 0.3f * b);
    key.translation = Math::Vec3(0.1f * b, 0.02f * f, std::cos(0.05f * f + b));
    key.scale = 1.0f + 0.05f * std::sin(0.02f * f);
    return key;
}

// The keys of a loaded animation, frame by frame, sampled with plain scalar code.
class TScalarSampler
{
public:
    explicit TScalarSampler(const TSkeletalAnimation& animation)
        : m_Bones(animation.GetKeyLists().size()), m_Frames(animation.GetKeyLists().front().size()),
          m_FrameRate(static_cast<float>(animation.GetFrameRate())),
          m_Duration(animation.GetDuration())
    {
        m_Keys.reserve(m_Bones * m_Frames);
        for (std::size_t frame = 0; frame < m_Frames; ++frame)
        {
            for (const auto& list : animation.GetKeyLists())
            {
                m_Keys.push_back(list[frame]);
            }
        }
    }

    void Sample(float time, TAnimationKey* pose) const
    {
        const float phase = time > 0.0f ? std::fmod(time, m_Duration) : 0.0f;
        const float frame = phase * m_FrameRate;
        const std::size_t last = m_Frames - 1;
        const std::size_t index = std::min(static_cast<std::size_t>(frame), last);
        const std::size_t next = std::min(index + 1, last);
        const float w = index < last ? frame - static_cast<float>(index) : 0.0f;
        const TAnimationKey* a = &m_Keys[index * m_Bones];
        const TAnimationKey* b = &m_Keys[next * m_Bones];
        for (std::size_t bone = 0; bone < m_Bones; ++bone)
        {
            pose[bone].translation = (1.0f - w) * a[bone].translation + w * b[bone].translation;
            pose[bone].rotation = Math::Quaternion::Slerp(w, a[bone].rotation, b[bone].rotation);
            pose[bone].scale = (1.0f - w) * a[bone].scale + w * b[bone].scale;
        }
    }

private:
    std::size_t m_Bones;
    std::size_t m_Frames;
    float m_FrameRate;
    float m_Duration;
    std::vector<TAnimationKey> m_Keys;
};

// The animations, written as binary files into a temporary directory and loaded.
class TInputs
{
public:
    static TInputs& Get()
    {
        static TInputs inputs;
        return inputs;
    }

    TSharedPtr<TSkeletalAnimation> longAnimation;
    TSharedPtr<TSkeletalAnimation> shortAnimation;
    // The same files loaded again, never sampled by poses: their per-bone calls read the lists.
    TSharedPtr<TSkeletalAnimation> longLists;
    TSharedPtr<TSkeletalAnimation> shortLists;

private:
    TInputs()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-pose-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_Directory = pattern;
        Write("long.san", LongFrames);
        Write("short.san", ShortFrames);
        m_Manager = new TSkeletalAnimationManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(m_Directory.string() + "/")));
        longAnimation = m_Manager->GetSkeletalAnimation("long.san");
        shortAnimation = m_Manager->GetSkeletalAnimation("short.san");
        m_OtherManager = new TSkeletalAnimationManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(m_Directory.string() + "/")));
        longLists = m_OtherManager->GetSkeletalAnimation("long.san");
        shortLists = m_OtherManager->GetSkeletalAnimation("short.san");
        for (TSkeletalAnimation* animation :
             {longAnimation.Get(), shortAnimation.Get(), longLists.Get(), shortLists.Get()})
        {
            animation->LoadLock();
        }
    }
    ~TInputs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Directory, ignored);
    }

    void Write(const std::string& name, int frames) const
    {
        TSkeletalAnimationLoader::TBoneNames names(Bones, u"Bone");
        TSkeletalAnimationLoader::TKeyLists keys(Bones);
        for (int bone = 0; bone < Bones; ++bone)
        {
            for (int frame = 0; frame < frames; ++frame)
            {
                keys[bone].push_back(SmoothKey(bone, frame));
            }
        }
        TSharedPtr<TSkeletalAnimationLoader> loader =
            TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(name);
        loader->SetFrameRate(FrameRate);
        std::ofstream out(m_Directory / name, std::ios::binary);
        loader->SaveStream(out, names, keys, {});
    }

    std::filesystem::path m_Directory;
    TSharedPtr<TSkeletalAnimationManager> m_Manager;
    TSharedPtr<TSkeletalAnimationManager> m_OtherManager;
};

using TPoseFunction = std::function<void(float, std::vector<TAnimationKey>&)>;

// The processor time this thread has used, in seconds: on a shared machine, unlike the wall
// clock, it leaves out the time other processes run.
double ThreadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Bone samples per second of `sample` over `times`.
double Rate(const TPoseFunction& sample, const std::vector<float>& times)
{
    std::vector<TAnimationKey> pose(Bones);
    const double start = ThreadSeconds();
    for (const float time : times)
    {
        sample(time, pose);
        benchmark::DoNotOptimize(pose.data());
        benchmark::ClobberMemory();
    }
    return static_cast<double>(times.size()) * Bones / (ThreadSeconds() - start);
}

// Every bone through the three per-bone calls.
void SampleBoneByBone(const TSkeletalAnimation& animation, float time,
                      std::vector<TAnimationKey>& pose)
{
    for (int bone = 0; bone < Bones; ++bone)
    {
        TAnimationKey& key = pose[static_cast<std::size_t>(bone)];
        key.translation = animation.GetBoneTranslation(bone, time);
        key.rotation = animation.GetBoneRotation(bone, time);
        key.scale = animation.GetBoneScale(bone, time);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct TScenario
{
    const char* name;
    const TSkeletalAnimation* animation;
    // The same keys without the copy that poses build.
    const TSkeletalAnimation* lists;
    bool random;
};

// The times of one timed run: random over two loops, or forward at 60 poses a second from a
// start that differs run by run (so that no run finds the keys of an earlier one in the cache).
std::vector<float> Times(const TScenario& scenario, unsigned run)
{
    std::vector<float> times;
    const float duration = scenario.animation->GetDuration();
    std::mt19937 random(run + 1);
    if (scenario.random)
    {
        std::uniform_real_distribution<float> time(0.0f, 2.0f * duration);
        for (int i = 0; i < PosesPerRun; ++i)
        {
            times.push_back(time(random));
        }
        return times;
    }
    const float start = std::uniform_real_distribution<float>(0.0f, duration)(random);
    for (int i = 0; i < PosesPerRun; ++i)
    {
        times.push_back(start + static_cast<float>(i) / 60.0f);
    }
    return times;
}

// Every scenario in interleaved rounds; prints the medians with their ratios and goals.
void BM_PoseSamplingAgainstScalar(benchmark::State& state)
{
    const TInputs& inputs = TInputs::Get();
    const TScenario scenarios[] = {
        {"23302 frames, random times", inputs.longAnimation.Get(), inputs.longLists.Get(), true},
        {"23302 frames, forward", inputs.longAnimation.Get(), inputs.longLists.Get(), false},
        {"64 frames, forward", inputs.shortAnimation.Get(), inputs.shortLists.Get(), false},
    };
    // Goals of the batch sampler against the scalar one, scenario by scenario.
    const double batchGoals[] = {2.0, 1.0, 2.0};

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        std::printf("\n%-28s %9s %9s %7s %6s %9s %7s %9s %7s %6s %9s %7s\n",
                    "bone samples/s (median)", "scalar", "batch", "ratio", "goal", "3 calls",
                    "slower", "1 call", "slower", "limit", "lists", "slower");
        std::size_t index = 0;
        for (const TScenario& scenario : scenarios)
        {
            const TSkeletalAnimation& animation = *scenario.animation;
            const TSkeletalAnimation& lists = *scenario.lists;
            const TScalarSampler scalar(animation);
            const TPoseFunction contenders[] = {
                [&scalar](float time, std::vector<TAnimationKey>& pose)
                { scalar.Sample(time, pose.data()); },
                [&animation](float time, std::vector<TAnimationKey>& pose)
                { animation.SamplePose(time, pose); },
                [&animation](float time, std::vector<TAnimationKey>& pose)
                { SampleBoneByBone(animation, time, pose); },
                [&animation](float time, std::vector<TAnimationKey>& pose)
                {
                    for (int bone = 0; bone < Bones; ++bone)
                    {
                        pose[static_cast<std::size_t>(bone)] = animation.SampleBone(bone, time);
                    }
                },
                [&lists](float time, std::vector<TAnimationKey>& pose)
                { SampleBoneByBone(lists, time, pose); },
            };
            constexpr std::size_t Contenders = sizeof contenders / sizeof contenders[0];
            // One warm-up pose builds the batch sampler's copy of the keys.
            std::vector<TAnimationKey> pose;
            animation.SamplePose(0.0f, pose);

            std::vector<double> rates[Contenders];
            unsigned run = 0;
            for (int round = 0; round < Rounds; ++round)
            {
                for (std::size_t c = 0; c < Contenders; ++c)
                {
                    rates[c].push_back(Rate(contenders[c], Times(scenario, run++)));
                }
            }
            const double scalarRate = Median(rates[0]);
            const double batchRate = Median(rates[1]);
            const double threeCallRate = Median(rates[2]);
            const double oneCallRate = Median(rates[3]);
            const double listRate = Median(rates[4]);
            std::printf("%-28s %8.1fM %8.1fM %6.2fx %5.1fx %8.1fM %6.2fx %8.1fM %6.2fx %5.1fx "
                        "%8.1fM %6.2fx\n",
                        scenario.name, scalarRate / 1e6, batchRate / 1e6, batchRate / scalarRate,
                        batchGoals[index], threeCallRate / 1e6, scalarRate / threeCallRate,
                        oneCallRate / 1e6, scalarRate / oneCallRate, 1.5, listRate / 1e6,
                        scalarRate / listRate);
            const std::string key = std::to_string(index);
            state.counters["batch/scalar " + key] = batchRate / scalarRate;
            state.counters["scalar/3 calls " + key] = scalarRate / threeCallRate;
            state.counters["scalar/1 call " + key] = scalarRate / oneCallRate;
            state.counters["scalar/lists " + key] = scalarRate / listRate;
            ++index;
        }
        std::printf("ratio: batch over scalar (at least the goal). Per bone, three calls "
                    "(GetBoneTranslation, GetBoneRotation, GetBoneScale) or one (SampleBone);\n"
                    "slower: scalar over that (at most the limit). lists: the three calls on an "
                    "animation that no pose has been taken from.\n\n");
    }
}
BENCHMARK(BM_PoseSamplingAgainstScalar)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Bench
} // namespace Quarvo
