// Loading a large skeleton, a scene of 10,000 nodes and a skeletal and a general animation from
// XML through their managers, each beside the fastest plain SAX parse of the same file with a
// handler that does nothing: the parser is the limit the readers are measured against. Both run
// in interleaved rounds; the counters give their medians and the ratio (see LoadComparison.h).
// The loads aim at 85% of the parser's speed or better: ref/load of at least 0.85.
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/GeneralAnimation.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/DefaultHandler.h>
#include <Quarvo/System/Xml/XmlUtility.h>

#include "LoadComparison.h"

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
#include <string>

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
const char* const SkeletalAnimationFile = "run.san.xml";
const char* const GeneralAnimationFile = "door.gan.xml";
constexpr int AnimationBones = 40;
constexpr int AnimationFrames = 500;
constexpr int GeneralFrames = 40000;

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

// One key as the exporter writes it: translation, the three angles, and the scale (one number
// in a skeletal document, three in a general one).
std::string KeyText(std::mt19937& random, bool skeletal)
{
    std::string scale = Number(random);
    if (!skeletal)
    {
        scale += " " + scale + " " + scale;
    }
    return "<Key><Translation>" + Number(random) + " " + Number(random) + " " + Number(random) +
           "</Translation><Rotation>" + Number(random) + " " + Number(random) + " " +
           Number(random) + "</Rotation><Scale>" + scale + "</Scale></Key>\n";
}

std::string SkeletalAnimationText()
{
    std::mt19937 random(13);
    std::string text = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n"
                       "<Translation>0 1 0</Translation><Rotation>0 0 0</Rotation>"
                       "<Scale>1</Scale>\n<SkeletalAnimations BoneCount=\"" +
                       std::to_string(AnimationBones) + "\" FrameRate=\"30\">\n";
    for (int bone = 0; bone < AnimationBones; ++bone)
    {
        text += "<Keys BoneName=\"Bone" + std::to_string(bone) + "\" KeyCount=\"" +
                std::to_string(AnimationFrames) + "\">\n";
        for (int frame = 0; frame < AnimationFrames; ++frame)
        {
            text += KeyText(random, true);
        }
        text += "</Keys>\n";
    }
    return text + "</SkeletalAnimations>\n<Note Frame=\"10\" Value=\"Step\"/>\n</Animations>\n"
                  "</VerUzurovud>\n";
}

std::string GeneralAnimationText()
{
    std::mt19937 random(17);
    std::string text = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n"
                       "<TransformAnimations FrameCount=\"" +
                       std::to_string(GeneralFrames) + "\" FrameRate=\"30\">\n";
    for (int frame = 0; frame < GeneralFrames; ++frame)
    {
        text += KeyText(random, false);
    }
    return text + "</TransformAnimations>\n<Note Frame=\"0\" Value=\"Creak\"/>\n</Animations>\n"
                  "</VerUzurovud>\n";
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
class TInputFiles : public TInputDirectory
{
public:
    TInputFiles()
    {
        std::ofstream(Path(SkeletonFile), std::ios::binary) << SkeletonText();
        std::ofstream(Path(SkeletalAnimationFile), std::ios::binary) << SkeletalAnimationText();
        std::ofstream(Path(GeneralAnimationFile), std::ios::binary) << GeneralAnimationText();

        TSharedPtr<Resource::TFileSystem> fileSystem(new Resource::TRawFileSystem(Root()));
        TSharedPtr<Resource::TSceneManager> manager(new Resource::TSceneManager(fileSystem));
        TSharedPtr<TScene> scene(new TScene());
        scene->SetNodeElements(SceneNodeList());
        scene->Save(manager.Get(), TFileID(SceneFile));
    }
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

// The fastest plain use of the parser: one reader, kept across parses, with namespaces,
// validation, schema processing and the external DTD off, reading the file straight from disk
// and delivering every event to a handler that ignores it. The loads are measured against it.
class TPlainParser
{
public:
    TPlainParser()
    {
        System::Xml::TXmlUtility::Initialize();
        m_Reader.reset(xercesc::XMLReaderFactory::createXMLReader());
        m_Reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        m_Reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        m_Reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
        m_Reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        m_Reader->setContentHandler(&m_Handler);
        m_Reader->setErrorHandler(&m_Handler);
    }

    void Parse(const char* file)
    {
        const std::u16string path = System::ToWide(Inputs().Path(file).string());
        xercesc::LocalFileInputSource source(path.c_str());
        m_Reader->parse(source);
    }

private:
    xercesc::DefaultHandler m_Handler;
    std::unique_ptr<xercesc::SAX2XMLReader> m_Reader;
};

// Each load through its manager beside the plain parse of the same file, in interleaved rounds.
template <class TManager, class TGet>
void CompareLoad(benchmark::State& state, const char* file, TGet get)
{
    TSharedPtr<TManager> manager(new TManager(InputFileSystem()));
    auto resource = get(*manager, TFileID(file));
    TPlainParser parser;
    CompareInRounds(
        state, [&] { resource->Load(); }, [&] { resource->Unload(); }, [&] { parser.Parse(file); });
    state.SetBytesProcessed(state.iterations() * Inputs().Size(file) * 2);
}

void BM_SkeletonVsParser(benchmark::State& state)
{
    CompareLoad<Resource::TSkeletonManager>(state, SkeletonFile,
                                            [](auto& manager, const TFileID& id)
                                            { return manager.GetSkeleton(id); });
}
BENCHMARK(BM_SkeletonVsParser)->Apply(InRounds);

void BM_SceneVsParser(benchmark::State& state)
{
    CompareLoad<Resource::TSceneManager>(
        state, SceneFile, [](auto& manager, const TFileID& id) { return manager.GetScene(id); });
}
BENCHMARK(BM_SceneVsParser)->Apply(InRounds);

void BM_SkeletalAnimationVsParser(benchmark::State& state)
{
    CompareLoad<Resource::TSkeletalAnimationManager>(state, SkeletalAnimationFile,
                                                     [](auto& manager, const TFileID& id)
                                                     { return manager.GetSkeletalAnimation(id); });
}
BENCHMARK(BM_SkeletalAnimationVsParser)->Apply(InRounds);

void BM_GeneralAnimationVsParser(benchmark::State& state)
{
    CompareLoad<Resource::TGeneralAnimationManager>(state, GeneralAnimationFile,
                                                    [](auto& manager, const TFileID& id)
                                                    { return manager.GetGeneralAnimation(id); });
}
BENCHMARK(BM_GeneralAnimationVsParser)->Apply(InRounds);

// The library's parser wrapper with a handler that does nothing, beside the plain parse: what
// the wrapper itself costs (its input stream, limits and event forwarding).
void WrapperVsParser(benchmark::State& state, const char* file)
{
    System::Xml::TDefaultHandler handler;
    TPlainParser parser;
    CompareInRounds(
        state,
        [&]
        {
            std::ifstream stream(Inputs().Path(file), std::ios::binary);
            System::Xml::TXmlUtility::Parse(stream, &handler);
        },
        [] {}, [&] { parser.Parse(file); });
    state.SetBytesProcessed(state.iterations() * Inputs().Size(file) * 2);
}

void BM_WrapperVsParserSkeleton(benchmark::State& state)
{
    WrapperVsParser(state, SkeletonFile);
}
BENCHMARK(BM_WrapperVsParserSkeleton)->Apply(InRounds);

void BM_WrapperVsParserSkeletalAnimation(benchmark::State& state)
{
    WrapperVsParser(state, SkeletalAnimationFile);
}
BENCHMARK(BM_WrapperVsParserSkeletalAnimation)->Apply(InRounds);

} // namespace
} // namespace Bench
} // namespace Quarvo
