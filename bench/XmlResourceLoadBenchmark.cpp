// Loading a large skeleton and a scene of 10,000 nodes through their managers, beside a plain
// SAX parse of the same files with a handler that does nothing: the parser is the limit that the
// readers are measured against (MB/s of file text, in the same run).
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include <benchmark/benchmark.h>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace Quarvo
{
namespace Bench
{
namespace
{

using Resource::TFileID;
using Resource::TScene;
using System::TSharedPtr;

constexpr int SkeletonBones = 20000;
constexpr int SceneNodes = 10000;
const char* const SkeletonFile = "hero.skl.xml";
const char* const SceneFile = "level.scn.xml";

std::string Number(std::mt19937& random)
{
    return std::to_string(std::uniform_real_distribution<float>(-100.0f, 100.0f)(random));
}

std::string SkeletonText()
{
    std::mt19937 random(7);
    std::string text = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n"
                       "<Bones Count=\"" +
                       std::to_string(SkeletonBones) + "\">\n";
    for (int i = 0; i < SkeletonBones; ++i)
    {
        text += "<Bone Name=\"Bone" + std::to_string(i) + "\" ParentIndex=\"" +
                std::to_string(i / 2 - 1) + "\"/>\n";
    }
    text += "</Bones>\n<Transform>\n<Translation>0 0 0</Translation>\n<Rotation>0 0 0</Rotation>\n"
            "</Transform>\n<Posture BoneCount=\"" +
            std::to_string(SkeletonBones) + "\">\n";
    for (int i = 0; i < SkeletonBones; ++i)
    {
        text += "<Bone>\n<Translation>" + Number(random) + " " + Number(random) + " " +
                Number(random) + "</Translation>\n<Rotation>" + Number(random) + " " +
                Number(random) + " " + Number(random) + "</Rotation>\n</Bone>\n";
    }
    return text + "</Posture>\n</Animations>\n</VerUzurovud>\n";
}

// A forest of four roots whose nodes have up to four children each, as the scene writer saves
// it: every node with a transform, most with a user element, some with properties.
std::vector<TScene::TNodeElement*> SceneNodeList()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::vector<TScene::TNodeElement*> all;
    std::vector<TScene::TNodeElement*> roots;
    for (int i = 0; i < SceneNodes; ++i)
    {
        auto* node = new TScene::TNodeElement();
        node->SetIndex(i);
        node->SetNodeName(u"Object" + System::ToWide(std::to_string(i)));
        node->SetType(i % 3 == 0 ? u"Mesh" : u"Dummy");
        Math::TSrtTransform transform;
        transform.translation = Math::Vec3(value(random), value(random), value(random));
        transform.rotation = Math::Mat33::Rotation(value(random), value(random), value(random));
        transform.scale = 1.0f + value(random) / 1000.0f;
        transform.changed = true;
        node->SetTransform(transform);
        if (i % 4 != 0)
        {
            auto* light = new TScene::TElement(u"Light", u"on");
            light->AddAttribute(new TScene::TAttribute(u"Color", u"1 0.5 0.25"));
            light->AddAttribute(new TScene::TAttribute(u"Range", u"12.5"));
            node->AddElement(light);
        }
        if (i % 5 == 0)
        {
            node->SetUserDefinedProperties(u"castShadows = true\nlayer = 2");
        }
        if (i < 4)
        {
            roots.push_back(node);
        }
        else
        {
            all[static_cast<std::size_t>(i / 4 - 1)]->GetChildren().push_back(node);
        }
        all.push_back(node);
    }
    return roots;
}

// The input files, written once per run into a directory of their own.
class TInputFiles
{
public:
    TInputFiles()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_Directory = pattern;
        std::ofstream(m_Directory / SkeletonFile, std::ios::binary) << SkeletonText();

        TSharedPtr<Resource::TFileSystem> fileSystem(new Resource::TRawFileSystem(Root()));
        TSharedPtr<Resource::TSceneManager> manager(new Resource::TSceneManager(fileSystem));
        TSharedPtr<TScene> scene(new TScene());
        scene->SetNodeElements(SceneNodeList());
        scene->Save(manager.Get(), TFileID(SceneFile));
    }
    ~TInputFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Directory, ignored);
    }
    TInputFiles(const TInputFiles&) = delete;
    TInputFiles& operator=(const TInputFiles&) = delete;

    std::string Root() const { return m_Directory.string() + "/"; }
    std::string Path(const char* file) const { return (m_Directory / file).string(); }
    std::int64_t Size(const char* file) const
    {
        return static_cast<std::int64_t>(std::filesystem::file_size(m_Directory / file));
    }

private:
    std::filesystem::path m_Directory;
};

const TInputFiles& Inputs()
{
    static const TInputFiles inputs;
    return inputs;
}

TSharedPtr<Resource::TFileSystem> InputFileSystem()
{
    return TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(Inputs().Root()));
}

void BM_LoadSkeleton(benchmark::State& state)
{
    TSharedPtr<Resource::TSkeletonManager> manager(
        new Resource::TSkeletonManager(InputFileSystem()));
    TSharedPtr<Resource::TSkeleton> skeleton = manager->GetSkeleton(TFileID(SkeletonFile));
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        skeleton->Load();
        benchmark::DoNotOptimize(skeleton->GetPosture().data());
        state.PauseTiming();
        skeleton->Unload();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Inputs().Size(SkeletonFile));
    state.counters["bones"] = SkeletonBones;
}
BENCHMARK(BM_LoadSkeleton)->Unit(benchmark::kMillisecond);

void BM_LoadScene(benchmark::State& state)
{
    TSharedPtr<Resource::TSceneManager> manager(new Resource::TSceneManager(InputFileSystem()));
    TSharedPtr<TScene> scene = manager->GetScene(TFileID(SceneFile));
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        scene->Load();
        benchmark::DoNotOptimize(scene->GetNodeElements().data());
        state.PauseTiming(); // freeing the nodes is not part of loading them
        scene->Unload();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Inputs().Size(SceneFile));
    state.counters["nodes"] = SceneNodes;
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);

// The baseline: the parser alone, configured as the library configures it, reading the same
// file and delivering every event to a handler that ignores it.
void ParseWithEmptyHandler(benchmark::State& state, const char* file)
{
    System::Xml::TXmlUtility::Initialize();
    const std::u16string path = System::ToWide(Inputs().Path(file));
    xercesc::DefaultHandler handler;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        std::unique_ptr<xercesc::SAX2XMLReader> reader(
            xercesc::XMLReaderFactory::createXMLReader());
        reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&handler);
        xercesc::LocalFileInputSource source(path.c_str());
        reader->parse(source);
    }
    state.SetBytesProcessed(state.iterations() * Inputs().Size(file));
}

void BM_ParserOnlySkeleton(benchmark::State& state)
{
    ParseWithEmptyHandler(state, SkeletonFile);
}
BENCHMARK(BM_ParserOnlySkeleton)->Unit(benchmark::kMillisecond);

void BM_ParserOnlyScene(benchmark::State& state)
{
    ParseWithEmptyHandler(state, SceneFile);
}
BENCHMARK(BM_ParserOnlyScene)->Unit(benchmark::kMillisecond);

// The library's parser wrapper with a handler that does nothing: what the wrapper itself costs.
void WrapperWithEmptyHandler(benchmark::State& state, const char* file)
{
    System::Xml::TDefaultHandler handler;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        std::ifstream stream(Inputs().Path(file), std::ios::binary);
        System::Xml::TXmlUtility::Parse(stream, &handler);
    }
    state.SetBytesProcessed(state.iterations() * Inputs().Size(file));
}

void BM_WrapperOnlySkeleton(benchmark::State& state)
{
    WrapperWithEmptyHandler(state, SkeletonFile);
}
BENCHMARK(BM_WrapperOnlySkeleton)->Unit(benchmark::kMillisecond);

void BM_WrapperOnlyScene(benchmark::State& state)
{
    WrapperWithEmptyHandler(state, SceneFile);
}
BENCHMARK(BM_WrapperOnlyScene)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Bench
} // namespace Quarvo
