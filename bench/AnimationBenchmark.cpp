// Loading and sampling skeletal animations, each beside the cost it is measured against:
// - a 50 MB binary animation loaded through the manager, against reading the file into memory;
// - the same bones as XML loaded through the manager, against the parser alone with handlers
//   that do nothing (the library's wrapper, and the parser used directly);
// - bone samples (translation, rotation and scale of one bone at one time) at random times,
//   against reading the keys of the sampled frames without interpolating.
// The inputs are generated into a temporary directory on first use and removed at exit.
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>
#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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

constexpr int BoneCount = 60;
constexpr int FrameRate = 30;
// 60 bones of 36-byte keys: 23302 frames make 50 MB.
constexpr int BinaryFrames = 23302;
// The XML form is about four times the size per key; 2000 frames make about 17 MB.
constexpr int XmlFrames = 2000;

// A smooth motion, as captured animation is: each bone turns about its own axis at its own
// speed, from 0.01 radians per frame up to `fastest`, and drifts slowly.
TAnimationKey BoneKey(int bone, int frame, float fastest = 0.2f)
{
    TAnimationKey key;
    const auto b = static_cast<float>(bone);
    const auto f = static_cast<float>(frame);
    const float speed = 0.01f + (fastest - 0.01f) * b / static_cast<float>(BoneCount - 1);
    const Math::Vec3 axis(std::sin(b), 1.0f, std::cos(0.5f * b));
    key.rotation = Math::Quaternion::FromAxisAngle(axis, speed * f);
    key.translation = Math::Vec3(0.01f * f, std::sin(0.1f * f), 0.5f * b);
    key.scale = 1.0f + 0.001f * static_cast<float>(frame % 100);
    return key;
}

class TInputs
{
public:
    static TInputs& Get()
    {
        static TInputs inputs;
        return inputs;
    }

    std::string Root() const { return m_Directory.string() + "/"; }
    std::filesystem::path Path(const std::string& name) const { return m_Directory / name; }

private:
    TInputs()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_Directory = pattern;
        WriteBinary("run.san", BinaryFrames);
        WriteXml("run.san.xml", XmlFrames);
    }
    ~TInputs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Directory, ignored);
    }

    void WriteBinary(const std::string& name, int frames) const
    {
        TSkeletalAnimationLoader::TBoneNames names;
        TSkeletalAnimationLoader::TKeyLists keys(BoneCount);
        for (int bone = 0; bone < BoneCount; ++bone)
        {
            names.push_back(u"Bone" + std::u16string(1, static_cast<char16_t>(u'A' + bone)));
            keys[bone].reserve(frames);
            for (int frame = 0; frame < frames; ++frame)
            {
                keys[bone].push_back(BoneKey(bone, frame));
            }
        }
        TSharedPtr<TSkeletalAnimationLoader> loader =
            TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(name);
        loader->SetFrameRate(FrameRate);
        std::ofstream out(Path(name), std::ios::binary);
        loader->SaveStream(out, names, keys, {});
    }

    void WriteXml(const std::string& name, int frames) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VerUzurovud Version=\"6\">\n"
               "<Animations>\n<Translation>0 1 0</Translation><Rotation>0 0 0</Rotation>"
               "<Scale>1</Scale>\n<SkeletalAnimations BoneCount=\""
            << BoneCount << "\" FrameRate=\"" << FrameRate << "\">\n";
        char line[256];
        for (int bone = 0; bone < BoneCount; ++bone)
        {
            out << "<Keys BoneName=\"Bone" << bone << "\" KeyCount=\"" << frames << "\">\n";
            for (int frame = 0; frame < frames; ++frame)
            {
                const TAnimationKey key = BoneKey(bone, frame);
                // Exporter-style angles: any three will do for the reader's cost.
                std::snprintf(line, sizeof line,
                              "<Key><Translation>%f %f %f</Translation><Rotation>%f %f %f"
                              "</Rotation><Scale>%f</Scale></Key>\n",
                              key.translation.x, key.translation.y, key.translation.z,
                              key.rotation.x, key.rotation.y, key.rotation.z, key.scale);
                out << line;
            }
            out << "</Keys>\n";
        }
        out << "</SkeletalAnimations>\n<Note Frame=\"10\" Value=\"Step\"/>\n</Animations>\n"
               "</VerUzurovud>\n";
    }

    std::filesystem::path m_Directory;
};

std::int64_t FileSize(const std::string& name)
{
    return static_cast<std::int64_t>(std::filesystem::file_size(TInputs::Get().Path(name)));
}

void LoadThroughManager(benchmark::State& state, const std::string& name)
{
    TSharedPtr<TSkeletalAnimationManager> manager(new TSkeletalAnimationManager(
        TSharedPtr<TFileSystem>(new TRawFileSystem(TInputs::Get().Root()))));
    TSharedPtr<TSkeletalAnimation> animation = manager->GetSkeletalAnimation(name);
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        animation->LoadLock();
        benchmark::DoNotOptimize(animation->GetKeyLists().data());
        animation->LoadUnlock();
        animation->Unload();
    }
    state.SetBytesProcessed(state.iterations() * FileSize(name));
}

// The binary animation, 50 MB, through the manager and the binary loader.
void BM_LoadBinarySkeletalAnimation(benchmark::State& state)
{
    LoadThroughManager(state, "run.san");
}
BENCHMARK(BM_LoadBinarySkeletalAnimation)->Unit(benchmark::kMillisecond);

// Baseline: the same file read into a fresh buffer.
void BM_ReadBinaryFileIntoMemory(benchmark::State& state)
{
    const std::filesystem::path path = TInputs::Get().Path("run.san");
    const auto size = static_cast<std::size_t>(FileSize("run.san"));
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes(size);
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * FileSize("run.san"));
}
BENCHMARK(BM_ReadBinaryFileIntoMemory)->Unit(benchmark::kMillisecond);

// The XML animation through the manager and the XML loader.
void BM_LoadXmlSkeletalAnimation(benchmark::State& state)
{
    LoadThroughManager(state, "run.san.xml");
}
BENCHMARK(BM_LoadXmlSkeletalAnimation)->Unit(benchmark::kMillisecond);

class TEmptyHandler : public System::Xml::TDefaultHandler
{
};

// Baseline: the library's parser wrapper over the same file, with a handler that does nothing.
void BM_ParseXmlWithEmptyHandler(benchmark::State& state)
{
    const std::filesystem::path path = TInputs::Get().Path("run.san.xml");
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        std::ifstream in(path, std::ios::binary);
        TEmptyHandler handler;
        System::Xml::TXmlUtility::Parse(in, &handler);
    }
    state.SetBytesProcessed(state.iterations() * FileSize("run.san.xml"));
}
BENCHMARK(BM_ParseXmlWithEmptyHandler)->Unit(benchmark::kMillisecond);

// Baseline: the parser used directly on the file, with its own do-nothing handler.
void BM_ParseXmlWithPlainParser(benchmark::State& state)
{
    System::Xml::TXmlUtility::Initialize();
    const std::u16string path = System::ToWide(TInputs::Get().Path("run.san.xml").string());
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    xercesc::DefaultHandler handler;
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        xercesc::LocalFileInputSource source(path.c_str());
        reader->parse(source);
    }
    state.SetBytesProcessed(state.iterations() * FileSize("run.san.xml"));
}
BENCHMARK(BM_ParseXmlWithPlainParser)->Unit(benchmark::kMillisecond);

// A loaded animation of 60 bones and 300 frames, with times spread over two loops. Its bones
// turn by up to `fastest` radians per frame.
class TSamplingInput
{
public:
    explicit TSamplingInput(float fastest)
    {
        const std::string name = "sample" + std::to_string(fastest) + ".san";
        {
            TSkeletalAnimationLoader::TBoneNames names(BoneCount, u"Bone");
            TSkeletalAnimationLoader::TKeyLists keys(BoneCount);
            for (int bone = 0; bone < BoneCount; ++bone)
            {
                for (int frame = 0; frame < Frames; ++frame)
                {
                    keys[bone].push_back(BoneKey(bone, frame, fastest));
                }
            }
            TSharedPtr<TSkeletalAnimationLoader> loader =
                TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(name);
            loader->SetFrameRate(FrameRate);
            std::ofstream out(TInputs::Get().Path(name), std::ios::binary);
            loader->SaveStream(out, names, keys, {});
        }
        manager = new TSkeletalAnimationManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(TInputs::Get().Root())));
        animation = manager->GetSkeletalAnimation(name);
        animation->LoadLock();

        std::mt19937 random(7);
        std::uniform_real_distribution<float> time(0.0f, 2.0f * animation->GetDuration());
        std::uniform_int_distribution<int> bone(0, BoneCount - 1);
        for (int i = 0; i < SampleCount; ++i)
        {
            times.push_back(time(random));
            bones.push_back(bone(random));
        }
    }

    static constexpr int Frames = 300;
    static constexpr int SampleCount = 4096;
    TSharedPtr<TSkeletalAnimationManager> manager;
    TSharedPtr<TSkeletalAnimation> animation;
    std::vector<float> times;
    std::vector<int> bones;
};

// The sampling input whose fastest bone turns by `milliradians` per frame.
const TSamplingInput& SamplingInput(std::int64_t milliradians)
{
    static TSamplingInput fast(0.2f);
    static TSamplingInput slow(0.05f);
    return milliradians >= 200 ? fast : slow;
}

// Bone samples per second: translation, rotation and scale of a random bone at a random time.
// Argument: the fastest turn per frame in milliradians. At 200 most neighbouring keys are far
// enough apart for a full spherical interpolation; at 50 nearly all are blended linearly.
void BM_SampleBones(benchmark::State& state)
{
    const TSamplingInput& input = SamplingInput(state.range(0));
    const TSkeletalAnimation& animation = *input.animation;
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        const int bone = input.bones[next];
        const float time = input.times[next];
        benchmark::DoNotOptimize(animation.GetBoneTranslation(bone, time));
        benchmark::DoNotOptimize(animation.GetBoneRotation(bone, time));
        benchmark::DoNotOptimize(animation.GetBoneScale(bone, time));
        next = (next + 1) % TSamplingInput::SampleCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleBones)->Arg(200)->Arg(50);

// Baseline: the keys of the same bones at the frames those times fall in, without blending.
void BM_ReadKeysOfSampledFrames(benchmark::State& state)
{
    const TSamplingInput& input = SamplingInput(200);
    const auto& lists = input.animation->GetKeyLists();
    const float frameRate = static_cast<float>(input.animation->GetFrameRate());
    std::vector<std::size_t> frames;
    for (const float time : input.times)
    {
        frames.push_back(static_cast<std::size_t>(time * frameRate) % TSamplingInput::Frames);
    }
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        const TAnimationKey& key = lists[input.bones[next]][frames[next]];
        benchmark::DoNotOptimize(key.translation);
        benchmark::DoNotOptimize(key.rotation);
        benchmark::DoNotOptimize(key.scale);
        next = (next + 1) % TSamplingInput::SampleCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadKeysOfSampledFrames);

} // namespace
} // namespace Bench
} // namespace Quarvo
