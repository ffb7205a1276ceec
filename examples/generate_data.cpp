// Writes the sample game data directory of the repository (examples/data): a skeleton, general
// and skeletal animations in XML and binary, a scene with user elements, a terrain, a "res.pakz"
// archive and a folder of broken files. Formats the library writes go through the library;
// XML-only formats and the older skeletal binary version are written here as text and bytes.
//
//   qres-sample-data OUTPUT_DIR
//
// The output is the same on every run, except for the time stamps inside "res.pakz".
#include <Quarvo/Resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace Quarvo;
using System::TSharedPtr;

constexpr float kPi = 3.14159265f;

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
    {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TSharedPtr<Resource::TFileSystem> Directory(const fs::path& path)
{
    return TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(path.string() + "/"));
}

// Fixed notation with up to six decimals and no trailing zeros, so the XML reads as written.
std::string Number(float value)
{
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(6);
    text << value;
    std::string s = text.str();
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
    {
        s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

std::string Triple(float a, float b, float c)
{
    return Number(a) + " " + Number(b) + " " + Number(c);
}

// ---------------------------------------------------------------------------------------------
// Skeleton: five bones, XML only (the library reads skeletons and never writes them).

struct TBoneSpec
{
    const char* name;
    int parent;
    float x, y, z;
};

const TBoneSpec kBones[] = {
    {"Hips", -1, 0.0f, 1.0f, 0.0f},      {"Spine", 0, 0.0f, 0.25f, 0.0f},
    {"Head", 1, 0.0f, 0.45f, 0.0f},      {"LeftArm", 1, 0.2f, 0.35f, 0.0f},
    {"RightArm", 1, -0.2f, 0.35f, 0.0f},
};

std::string SkeletonXml()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n";
    xml += "<Bones Count=\"" + std::to_string(std::size(kBones)) + "\">\n";
    for (const TBoneSpec& bone : kBones)
    {
        xml += "<Bone Name=\"" + std::string(bone.name) + "\" ParentIndex=\"" +
               std::to_string(bone.parent) + "\"/>\n";
    }
    xml += "</Bones>\n<Transform>\n<Translation>0 0 0</Translation>\n"
           "<Rotation>0 0 0</Rotation>\n</Transform>\n";
    xml += "<Posture BoneCount=\"" + std::to_string(std::size(kBones)) + "\">\n";
    for (const TBoneSpec& bone : kBones)
    {
        xml += "<Bone>\n<Translation>" + Triple(bone.x, bone.y, bone.z) +
               "</Translation>\n<Rotation>0 0 0</Rotation>\n</Bone>\n";
    }
    xml += "</Posture>\n</Animations>\n</VerUzurovud>\n";
    return xml;
}

// ---------------------------------------------------------------------------------------------
// Animations. The XML forms are written here; the binary forms are the library's saves of them.

// A door swinging open and shut over two seconds at 10 frames a second.
std::string DoorXml()
{
    const int frames = 21;
    std::string xml = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n";
    xml += "<TransformAnimations FrameCount=\"" + std::to_string(frames) + "\" FrameRate=\"10\">\n";
    for (int i = 0; i < frames; ++i)
    {
        const float t = static_cast<float>(i) / (frames - 1);
        const float angle = 0.5f * kPi * std::sin(kPi * t);
        xml += "<Key><Translation>" + Triple(0.0f, 0.0f, 0.0f) + "</Translation><Rotation>" +
               Triple(0.0f, angle, 0.0f) + "</Rotation><Scale>1 1 1</Scale></Key>\n";
    }
    xml += "</TransformAnimations>\n";
    xml += "<Note Frame=\"0\" Value=\"Creak\"/>\n<Note Frame=\"10\" Value=\"Open\"/>\n"
           "<Note Frame=\"20\" Value=\"Slam\"/>\n";
    xml += "</Animations>\n</VerUzurovud>\n";
    return xml;
}

// A coin bobbing and spinning; only the archive holds it.
std::string CoinXml()
{
    const int frames = 16;
    std::string xml = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n";
    xml += "<TransformAnimations FrameCount=\"" + std::to_string(frames) + "\" FrameRate=\"15\">\n";
    for (int i = 0; i < frames; ++i)
    {
        const float t = static_cast<float>(i) / (frames - 1);
        xml += "<Key><Translation>" + Triple(0.0f, 0.5f + 0.1f * std::sin(2 * kPi * t), 0.0f) +
               "</Translation><Rotation>" + Triple(0.0f, 2 * kPi * t, 0.0f) + "</Rotation><Scale>" +
               Triple(1.0f + 0.2f * t * (1 - t), 1, 1) + "</Scale></Key>\n";
    }
    xml += "</TransformAnimations>\n</Animations>\n</VerUzurovud>\n";
    return xml;
}

struct TBoneKeySpec
{
    float tx, ty, tz;
    float a, b, c; // rotation angles as the XML writes them
    float scale;
};

// The key of `bone` at phase t (0..1) of a walk cycle.
TBoneKeySpec WalkKey(int bone, float t)
{
    const float swing = std::sin(2 * kPi * t);
    TBoneKeySpec key{kBones[bone].x, kBones[bone].y, kBones[bone].z, 0, 0, 0, 1};
    switch (bone)
    {
    case 0: // the hips bob twice a cycle
        key.ty += 0.05f * std::cos(4 * kPi * t);
        break;
    case 1:
        key.b = 0.1f * swing;
        break;
    case 2:
        key.a = 0.05f * std::sin(4 * kPi * t);
        break;
    case 3:
        key.a = 0.6f * swing;
        break;
    case 4:
        key.a = -0.6f * swing;
        break;
    default:
        break;
    }
    return key;
}

// The key of `bone` at phase t of a breathing idle, with a scale that swells slightly.
TBoneKeySpec IdleKey(int bone, float t)
{
    TBoneKeySpec key{kBones[bone].x, kBones[bone].y, kBones[bone].z, 0, 0, 0, 1};
    if (bone == 1)
    {
        key.scale = 1.0f + 0.03f * std::sin(2 * kPi * t);
    }
    if (bone == 2)
    {
        key.c = 0.08f * std::sin(2 * kPi * t);
    }
    return key;
}

template <typename TKeyOf>
std::string SkeletalXml(int frames, int frameRate, TKeyOf keyOf, const std::string& notes)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n";
    xml += "<Translation>0 0 0</Translation><Rotation>0 0 0</Rotation><Scale>1</Scale>\n";
    xml += "<SkeletalAnimations BoneCount=\"" + std::to_string(std::size(kBones)) +
           "\" FrameRate=\"" + std::to_string(frameRate) + "\">\n";
    for (int bone = 0; bone < static_cast<int>(std::size(kBones)); ++bone)
    {
        xml += "<Keys BoneName=\"" + std::string(kBones[bone].name) + "\" KeyCount=\"" +
               std::to_string(frames) + "\">\n";
        for (int i = 0; i < frames; ++i)
        {
            const TBoneKeySpec k =
                keyOf(bone, static_cast<float>(i) / static_cast<float>(frames - 1));
            xml += "<Key><Translation>" + Triple(k.tx, k.ty, k.tz) + "</Translation><Rotation>" +
                   Triple(k.a, k.b, k.c) + "</Rotation><Scale>" + Number(k.scale) +
                   "</Scale></Key>\n";
        }
        xml += "</Keys>\n";
    }
    xml += "</SkeletalAnimations>\n" + notes + "</Animations>\n</VerUzurovud>\n";
    return xml;
}

// Little-endian writers for the hand-made binary file.
void PutU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void PutF32(std::string& out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutU32(out, bits);
}

// The older skeletal binary version 6.0, which the library reads but no longer writes: the
// version 6.1 layout with 32-byte keys (no scale). The keys are those of a loaded animation.
std::string SkeletalVersion60(const Resource::TSkeletalAnimation& animation)
{
    std::string out = "VerUzurovud Version 6.0";
    out.resize(256, '\0');
    const Math::Vec3& t = animation.GetOffsetTranslation();
    const Math::Quaternion& r = animation.GetOffsetRotation();
    for (float value : {t.x, t.y, t.z, r.x, r.y, r.z, r.w})
    {
        PutF32(out, value);
    }
    PutU32(out, static_cast<std::uint32_t>(animation.GetFrameRate()));
    PutU32(out, static_cast<std::uint32_t>(animation.GetBoneNames().size()));
    for (const std::u16string& name : animation.GetBoneNames())
    {
        PutU32(out, static_cast<std::uint32_t>(2 * name.size() + 2));
        for (char16_t unit : name)
        {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        }
        out.append(2, '\0');
    }
    PutU32(out, static_cast<std::uint32_t>(animation.GetKeyLists().size()));
    for (const auto& keys : animation.GetKeyLists())
    {
        PutU32(out, static_cast<std::uint32_t>(keys.size()));
        for (const Resource::TAnimationKey& key : keys)
        {
            out.append(reinterpret_cast<const char*>(key.reserved), 4);
            for (float value : {key.translation.x, key.translation.y, key.translation.z,
                                key.rotation.x, key.rotation.y, key.rotation.z, key.rotation.w})
            {
                PutF32(out, value);
            }
        }
    }
    PutU32(out, 0); // no tags
    return out;
}

// Loads `source` from `directory` and saves it there as `target` through the library.
template <typename TManager, typename TGet>
void SaveThroughLibrary(const fs::path& directory, const std::string& source,
                        const std::string& target, TGet get)
{
    TSharedPtr<TManager> manager(new TManager(Directory(directory)));
    auto resource = get(*manager, Resource::TFileID(source));
    resource->LoadLock();
    resource->Save(Resource::TFileID(target));
    resource->LoadUnlock();
}

void WriteAnimations(const fs::path& out, const fs::path& staging)
{
    WriteFile(out / "door.gan.xml", DoorXml());
    SaveThroughLibrary<Resource::TGeneralAnimationManager>(out, "door.gan.xml", "door.gan",
                                                           [](auto& m, const auto& id)
                                                           { return m.GetGeneralAnimation(id); });

    WriteFile(out / "hero_walk.san.xml", SkeletalXml(17, 16, WalkKey,
                                                     "<Note Frame=\"0\" Value=\"LeftFoot\"/>\n"
                                                     "<Note Frame=\"8\" Value=\"RightFoot\"/>\n"
                                                     "<Note Frame=\"16\" Value=\"LeftFoot\"/>\n"));
    SaveThroughLibrary<Resource::TSkeletalAnimationManager>(
        out, "hero_walk.san.xml", "hero_walk.san",
        [](auto& m, const auto& id) { return m.GetSkeletalAnimation(id); });

    // The idle is kept as XML in the staging folder only; its binary 6.0 form is the file.
    WriteFile(staging / "hero_idle.san.xml", SkeletalXml(9, 8, IdleKey, ""));
    {
        TSharedPtr<Resource::TSkeletalAnimationManager> manager(
            new Resource::TSkeletalAnimationManager(Directory(staging)));
        auto idle = manager->GetSkeletalAnimation("hero_idle.san.xml");
        idle->LoadLock();
        WriteFile(out / "hero_idle_v60.san", SkeletalVersion60(*idle));
        idle->LoadUnlock();
    }

    WriteFile(staging / "coin.gan.xml", CoinXml());
    SaveThroughLibrary<Resource::TGeneralAnimationManager>(staging, "coin.gan.xml", "coin.gan",
                                                           [](auto& m, const auto& id)
                                                           { return m.GetGeneralAnimation(id); });
}

// ---------------------------------------------------------------------------------------------
// Scene: built in memory and saved by the library's scene writer.

Resource::TScene::TNodeElement* Node(int index, const char16_t* name, const char16_t* type,
                                     Math::Vec3 translation, float turn, float scale)
{
    auto* node = new Resource::TScene::TNodeElement();
    node->SetIndex(index);
    node->SetNodeName(name);
    node->SetType(type);
    Math::TSrtTransform transform;
    transform.translation = translation;
    transform.rotation = Math::Mat33::Rotation(turn, 0.0f, 0.0f);
    transform.scale = scale;
    transform.changed = true;
    node->SetTransform(transform);
    return node;
}

Resource::TScene::TElement*
Element(const char16_t* name, const char16_t* value,
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> attributes)
{
    auto* element = new Resource::TScene::TElement(name, value);
    for (const auto& [key, text] : attributes)
    {
        element->AddAttribute(new Resource::TScene::TAttribute(key, text));
    }
    return element;
}

void WriteScene(const fs::path& out, const std::string& name)
{
    using Math::Vec3;
    auto* ground = Node(0, u"Ground", u"Terrain", Vec3(0, 0, 0), 0, 1);
    ground->AddElement(Element(u"TerrainFile", u"island.ted", {}));

    auto* hero = Node(1, u"Hero", u"SkinnedMesh", Vec3(12, 3.5f, 20), 0.5f * kPi, 1);
    hero->SetUserDefinedProperties(u"player = true\nhealth = 100");
    hero->AddElement(Element(u"Skeleton", u"hero.skl.xml", {}));
    hero->AddElement(
        Element(u"Animation", u"hero_walk.san", {{u"Name", u"Walk"}, {u"Loop", u"1"}}));
    hero->AddElement(Element(u"Animation", u"hero_idle_v60.san", {{u"Name", u"Idle"}}));
    hero->GetChildren().push_back(Node(2, u"Torch", u"Light", Vec3(0.3f, 1.6f, 0.1f), 0, 1));
    hero->GetChildren().back()->AddElement(
        Element(u"Light", u"", {{u"Colour", u"1 0.8 0.5"}, {u"Range", u"6"}}));

    auto* house = Node(3, u"House", u"Mesh", Vec3(30, 2, 28), -0.25f * kPi, 2);
    house->SetUserDefinedProperties(u"castShadows = true");
    auto* door = Node(4, u"Door", u"Mesh", Vec3(0, 0, 1.5f), 0, 1);
    door->AddElement(Element(u"Animation", u"door.gan", {{u"Trigger", u"Use"}}));
    house->GetChildren().push_back(door);

    auto* coin = Node(5, u"Coin", u"Pickup", Vec3(18, 4, 22), 0, 0.5f);
    coin->AddElement(Element(u"Animation", u"coin.gan", {{u"Loop", u"1"}}));
    coin->AddElement(Element(u"Pickup", u"gold", {{u"Value", u"10"}}));

    TSharedPtr<Resource::TSceneManager> manager(new Resource::TSceneManager(Directory(out)));
    TSharedPtr<Resource::TScene> scene(new Resource::TScene());
    scene->SetNodeElements({ground, hero, house, coin});
    scene->Save(manager.Get(), Resource::TFileID(name));
}

// ---------------------------------------------------------------------------------------------
// Terrain: an island, saved by the library as description and raw file.

void WriteTerrain(const fs::path& out)
{
    constexpr int kSize = 48;
    constexpr float kSideLength = kSize;
    TSharedPtr<Resource::TTerrainManager> manager(new Resource::TTerrainManager(Directory(out)));
    TSharedPtr<Resource::TTerrain> terrain(new Resource::TTerrain());
    terrain->SetCellSize(1.0f);
    terrain->SetRawFileID("island.raw");
    Math::TUniformGrid2& heights = terrain->GetHeightField();
    heights.Resize(Math::TSize(kSize, kSize));
    for (int y = 0; y < kSize; ++y)
    {
        for (int x = 0; x < kSize; ++x)
        {
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            const float u = (fx - 0.45f * kSideLength) / (0.5f * kSideLength);
            const float v = (fy - 0.55f * kSideLength) / (0.5f * kSideLength);
            const float island = 14.0f * std::exp(-2.5f * (u * u + v * v)) - 3.0f;
            const float ridges = 1.2f * std::sin(0.5f * fx) * std::cos(0.37f * fy);
            heights.SetValue(Math::TPoint(x, y), island + ridges);
        }
    }
    terrain->Save(manager.Get(), "island.ted");
}

// ---------------------------------------------------------------------------------------------

// Packs `names` from `from` into the new archive `archive` through archive streams.
void Pack(const fs::path& archive, const fs::path& from, const std::vector<std::string>& names)
{
    fs::remove(archive);
    TSharedPtr<Resource::TArchiveFileSystem> pak(new Resource::TArchiveFileSystem());
    pak->CreateSourceFile(archive.string());
    for (const std::string& name : names)
    {
        const std::string bytes = ReadFile(from / name);
        const std::unique_ptr<std::ostream> entry = pak->Save(Resource::TFileID(name), true);
        entry->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!*entry)
        {
            throw std::runtime_error("cannot pack " + name);
        }
    }
    pak->Reset();
}

void WriteBroken(const fs::path& out)
{
    const fs::path broken = out / "broken";
    fs::create_directories(broken);
    // A binary animation cut off in the middle of its keys.
    const std::string walk = ReadFile(out / "hero_walk.san");
    WriteFile(broken / "truncated.san", walk.substr(0, 400));
    // A binary general animation of a version that does not exist.
    std::string door = ReadFile(out / "door.gan");
    door.replace(door.find("Version ") + 8, 3, "7.0");
    WriteFile(broken / "future_version.gan", door);
    // A scene whose XML stops inside an element.
    const std::string scene = ReadFile(out / "level.scn.xml");
    WriteFile(broken / "malformed.scn.xml", scene.substr(0, scene.find("</Node>")) + "<Node");
    // A terrain whose raw file holds fewer samples than the description promises.
    WriteFile(broken / "short.ted", "short.raw\n2\n8 8\n1\n0 10\n");
    WriteFile(broken / "short.raw", std::string(8 * 8 * 2 - 10, '\x40'));
}

void Generate(const fs::path& out)
{
    fs::create_directories(out);
    const fs::path staging = out / ".staging";
    fs::remove_all(staging);
    fs::create_directories(staging);

    WriteFile(out / "hero.skl.xml", SkeletonXml());
    WriteAnimations(out, staging);
    WriteScene(out, "level.scn.xml");
    WriteScene(staging, "props.scn.xml");
    WriteTerrain(out);
    // The archive serves files that are not in the directory itself: the directory fallback
    // finds them there.
    Pack(out / "res.pakz", staging, {"coin.gan", "props.scn.xml"});
    WriteBroken(out);
    fs::remove_all(staging);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: qres-sample-data OUTPUT_DIR" << std::endl;
        return 2;
    }
    try
    {
        Generate(argv[1]);
    }
    catch (const std::exception& e)
    {
        std::cerr << "qres-sample-data: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
