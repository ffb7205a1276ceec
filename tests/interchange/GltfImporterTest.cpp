/*
 * Tests the glTF importer by round-tripping skeletons, skeletal and general animations and scenes
 * through TGltfExporter, and by importing hand-built glTF and GLB assets. Each test writes its
 * input into a temporary directory, runs TGltfImporter through ImportInto or directly, then
 * reloads the written files with the Testing file wrappers and compares them field by field.
 * Failure cases catch TInterchangeError and check that the message starts with the input path and
 * contains the expected parts. TGlb splits and rebuilds GLB bytes so tests can edit the JSON of an
 * exported file.
 */
#include <Quarvo/Interchange/GltfExporter.h>
#include <Quarvo/Interchange/GltfImporter.h>

#include "TestSupport/TempDirectory.h"
#include "interchange/InterchangeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

namespace Quarvo
{
namespace Interchange
{
namespace
{

using Testing::TGltfBuilder;
using Testing::TTempDirectory;

// Root of the example data, with a trailing slash, that the Testing file wrappers load from.
const std::string kData = QUARVO_EXAMPLE_DATA "/";
constexpr double kPi = 3.14159265358979323846;

// Imports `asset` (a path) into `directory` at `frameRate`; returns the names written.
std::vector<std::string> ImportInto(const std::string& asset, const TTempDirectory& directory,
                                    int frameRate, std::vector<std::string>* warnings = nullptr)
{
    // Warnings go to the callback, which drops them when the caller passed no vector; frameRate
    // decides the times at which keys are sampled.
    const TGltfImporter importer(
        [warnings](const std::string& text)
        {
            if (warnings != nullptr)
            {
                warnings->push_back(text);
            }
        },
        frameRate);
    const std::vector<TImportedFile> files = importer.Import(asset);
    // Passing false means an existing file of the same name makes WriteFiles throw, as
    // ExistingFilesAreKeptUnlessForced checks; each caller passes a fresh directory.
    TGltfImporter::WriteFiles(directory.Root(), files, false);
    // Names are collected in the order Import returned the files, and tests compare that order
    // exactly.
    std::vector<std::string> names;
    for (const TImportedFile& file : files)
    {
        names.push_back(file.name);
    }
    return names;
}

// Compares two quaternions as rotations: if their dot product is negative, b is negated first, so
// (0,0,0,1) and (0,0,0,-1) compare equal.
void ExpectSameRotation(const Math::Quaternion& a, const Math::Quaternion& b)
{
    // q and -q are the same rotation.
    const float sign = Math::Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, 1e-5);
    EXPECT_NEAR(a.y, sign * b.y, 1e-5);
    EXPECT_NEAR(a.z, sign * b.z, 1e-5);
    EXPECT_NEAR(a.w, sign * b.w, 1e-5);
}

void ExpectSameVector(const Math::Vec3& a, const Math::Vec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

// Rotation is compared as the nine entries of its matrix and scale as a single value, so two
// rotations built differently match when they give the same matrix.
void ExpectSameTransform(const Math::TSrtTransform& a, const Math::TSrtTransform& b)
{
    ExpectSameVector(a.translation, b.translation);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_NEAR(a.rotation.m[i], b.rotation.m[i], 1e-5) << "entry " << i;
    }
    EXPECT_NEAR(a.scale, b.scale, 1e-5);
}

// Export then import must produce the skeleton file and a scene file, in that order, with every
// bone's name, parent index and posture unchanged.
TEST(GltfImporterTest, SkeletonRoundTripKeepsBonesParentsAndPosture)
{
    const Testing::TSkeletonFile original(kData, "hero.skl.xml");
    TTempDirectory work;
    TGltfExporter exporter;
    exporter.AddSkeleton(*original, "hero");
    exporter.Write((work.Path() / "hero.glb").string());
    TTempDirectory out;
    EXPECT_EQ(ImportInto((work.Path() / "hero.glb").string(), out, 30),
              (std::vector<std::string>{"hero.skl.xml", "hero.scn.xml"}));

    const Testing::TSkeletonFile imported(out.Root(), "hero.skl.xml");
    ASSERT_EQ(imported->GetBones().size(), original->GetBones().size());
    for (std::size_t i = 0; i < original->GetBones().size(); ++i)
    {
        EXPECT_EQ(imported->GetBones()[i].name, original->GetBones()[i].name);
        EXPECT_EQ(imported->GetBones()[i].parentIndex, original->GetBones()[i].parentIndex);
        ExpectSameTransform(imported->GetPosture()[i], original->GetPosture()[i]);
    }
}

// The posture is compared as transforms with rotation matrices, so the three rotation numbers need
// not come back identical, only the rotation they produce.
TEST(GltfImporterTest, RotatedPostureRoundTripsThroughTheAngleOrderOfTheReader)
{
    TTempDirectory source;
    // Root stays at identity while Arm has a nonzero translation and a rotation on all three axes,
    // so each axis goes through export and import.
    source.Write("arm.skl.xml", R"(<?xml version="1.0"?>
<VerUzurovud Version="6"><Animations>
<Bones Count="2"><Bone Name="Root" ParentIndex="-1"/><Bone Name="Arm" ParentIndex="0"/></Bones>
<Transform><Translation>1 2 3</Translation><Rotation>0.3 -0.7 1.1</Rotation></Transform>
<Posture BoneCount="2">
<Bone><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Bone>
<Bone><Translation>0.5 0.25 -1</Translation><Rotation>-2.5 1.2 0.4</Rotation></Bone>
</Posture></Animations></VerUzurovud>
)");
    const Testing::TSkeletonFile original(source.Root(), "arm.skl.xml");
    TGltfExporter exporter;
    exporter.AddSkeleton(*original, "arm");
    exporter.Write((source.Path() / "arm.gltf").string());
    TTempDirectory out;
    ImportInto((source.Path() / "arm.gltf").string(), out, 30);
    const Testing::TSkeletonFile imported(out.Root(), "arm.skl.xml");
    ASSERT_EQ(imported->GetPosture().size(), 2u);
    ExpectSameTransform(imported->GetPosture()[0], original->GetPosture()[0]);
    ExpectSameTransform(imported->GetPosture()[1], original->GetPosture()[1]);
}

// The key count is taken from the original's first bone, and every imported bone must have exactly
// that many keys.
void ExpectSameSkeletalAnimation(const Resource::TSkeletalAnimation& imported,
                                 const Resource::TSkeletalAnimation& original)
{
    ASSERT_EQ(imported.GetBoneNames(), original.GetBoneNames());
    EXPECT_EQ(imported.GetFrameRate(), original.GetFrameRate());
    EXPECT_FLOAT_EQ(imported.GetDuration(), original.GetDuration());
    const std::size_t keys = original.GetKeyLists()[0].size();
    for (std::size_t b = 0; b < original.GetBoneNames().size(); ++b)
    {
        ASSERT_EQ(imported.GetKeyLists()[b].size(), keys);
        for (std::size_t k = 0; k < keys; ++k)
        {
            // Key times below the duration (sampling at the duration loops to key 0).
            const float time = static_cast<float>(k) / static_cast<float>(original.GetFrameRate());
            const Resource::TAnimationKey& a = imported.GetKeyLists()[b][k];
            const Resource::TAnimationKey& e = original.GetKeyLists()[b][k];
            ExpectSameVector(a.translation, e.translation);
            ExpectSameRotation(a.rotation, e.rotation);
            EXPECT_NEAR(a.scale, e.scale, 1e-5);
            // The last key is skipped when sampling by time; its keyed values are still compared
            // above.
            if (k + 1 < keys)
            {
                const int bone = static_cast<int>(b);
                ExpectSameVector(imported.GetBoneTranslation(bone, time),
                                 original.GetBoneTranslation(bone, time));
            }
        }
    }
    // Tags and the offset translation and rotation must survive the round trip too.
    EXPECT_EQ(imported.GetTags(), original.GetTags());
    ExpectSameVector(imported.GetOffsetTranslation(), original.GetOffsetTranslation());
    ExpectSameRotation(imported.GetOffsetRotation(), original.GetOffsetRotation());
}

// The import rate is each original's own frame rate, so frames fall on the exported keys and come
// back one for one.
TEST(GltfImporterTest, SkeletalAnimationRoundTripKeepsEveryKeyTagAndTheSkeleton)
{
    for (const char* file : {"hero_walk.san", "hero_idle_v60.san"})
    {
        SCOPED_TRACE(file);
        const Testing::TSkeletonFile skeleton(kData, "hero.skl.xml");
        const Testing::TSkeletalAnimationFile original(kData, file);
        TTempDirectory work;
        TGltfExporter exporter;
        exporter.AddSkeleton(*skeleton, "hero");
        // The skeleton is passed along with the animation, and the import writes it back out as
        // hero.skl.xml next to anim.san.
        exporter.AddSkeletalAnimation(*original, "anim", &*skeleton);
        exporter.Write((work.Path() / "anim.glb").string());

        TTempDirectory out;
        const std::vector<std::string> names =
            ImportInto((work.Path() / "anim.glb").string(), out, original->GetFrameRate());
        EXPECT_EQ(names, (std::vector<std::string>{"hero.skl.xml", "anim.san", "hero.scn.xml"}));
        const Testing::TSkeletalAnimationFile imported(out.Root(), "anim.san");
        ExpectSameSkeletalAnimation(*imported, *original);
        const Testing::TSkeletonFile importedSkeleton(out.Root(), "hero.skl.xml");
        EXPECT_EQ(importedSkeleton->GetBones().size(), skeleton->GetBones().size());
    }
}

// Same round trip in the text .gltf form: each key's translation, rotation and scale and the tag
// table must match.
TEST(GltfImporterTest, GeneralAnimationRoundTripKeepsEveryKeyAndTag)
{
    const Testing::TGeneralAnimationFile original(kData, "door.gan");
    TTempDirectory work;
    TGltfExporter exporter;
    exporter.AddGeneralAnimation(*original, "door");
    exporter.Write((work.Path() / "door.gltf").string());
    TTempDirectory out;
    ImportInto((work.Path() / "door.gltf").string(), out, original->GetFrameRate());
    const Testing::TGeneralAnimationFile imported(out.Root(), "door.gan");
    ASSERT_EQ(imported->GetKeys().size(), original->GetKeys().size());
    for (std::size_t k = 0; k < original->GetKeys().size(); ++k)
    {
        ExpectSameVector(imported->GetKeys()[k].translation, original->GetKeys()[k].translation);
        ExpectSameRotation(imported->GetKeys()[k].rotation, original->GetKeys()[k].rotation);
        EXPECT_NEAR(imported->GetKeys()[k].scale, original->GetKeys()[k].scale, 1e-5);
    }
    EXPECT_EQ(imported->GetTags(), original->GetTags());
}

// Recursive: elements, attributes and nested elements must match in order; a failed size ASSERT
// ends only the current call.
void ExpectSameElements(const std::vector<Resource::TScene::TElement*>& a,
                        const std::vector<Resource::TScene::TElement*>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i]->GetName(), b[i]->GetName());
        EXPECT_EQ(a[i]->GetValue(), b[i]->GetValue());
        ASSERT_EQ(a[i]->GetAttributes().size(), b[i]->GetAttributes().size());
        for (std::size_t k = 0; k < a[i]->GetAttributes().size(); ++k)
        {
            EXPECT_EQ(a[i]->GetAttributes()[k]->GetName(), b[i]->GetAttributes()[k]->GetName());
            EXPECT_EQ(a[i]->GetAttributes()[k]->GetValue(), b[i]->GetAttributes()[k]->GetValue());
        }
        ExpectSameElements(a[i]->GetElements(), b[i]->GetElements());
    }
}

// Recursive over children; the trace names the node so a failure deep in the tree shows where it
// happened.
void ExpectSameNodes(const std::vector<Resource::TScene::TNodeElement*>& a,
                     const std::vector<Resource::TScene::TNodeElement*>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE(System::ToNarrow(b[i]->GetNodeName()));
        EXPECT_EQ(a[i]->GetIndex(), b[i]->GetIndex());
        EXPECT_EQ(a[i]->GetNodeName(), b[i]->GetNodeName());
        EXPECT_EQ(a[i]->GetType(), b[i]->GetType());
        EXPECT_EQ(a[i]->GetUserDefinedProperties(), b[i]->GetUserDefinedProperties());
        ExpectSameTransform(a[i]->GetTransform(), b[i]->GetTransform());
        ExpectSameElements(a[i]->GetElements(), b[i]->GetElements());
        ExpectSameNodes(a[i]->GetChildren(), b[i]->GetChildren());
    }
}

// A scene-only export imports as just the scene file, with the same node tree.
TEST(GltfImporterTest, SceneRoundTripKeepsTheNodeTree)
{
    const Testing::TSceneFile original(kData, "level.scn.xml");
    TTempDirectory work;
    TGltfExporter exporter;
    exporter.AddScene(*original, "level");
    exporter.Write((work.Path() / "level.glb").string());
    TTempDirectory out;
    EXPECT_EQ(ImportInto((work.Path() / "level.glb").string(), out, 30),
              std::vector<std::string>{"level.scn.xml"});
    const Testing::TSceneFile imported(out.Root(), "level.scn.xml");
    ExpectSameNodes(imported->GetNodeElements(), original->GetNodeElements());
}

// A skin of two joints (Root with child Arm) under an "Armature" node and one animation over
// them, LINEAR keys every 1/30 s.
TGltfBuilder SkinnedAsset()
{
    // Armature is not a joint, so its translation (0,0,5) goes into the animation's offset; Root
    // and Arm are the two bones, Arm with a rest rotation.
    TGltfBuilder gltf;
    gltf.json["nodes"] = {
        {{"name", "Armature"}, {"children", {1}}, {"translation", {0, 0, 5}}},
        {{"name", "Root"}, {"children", {2}}, {"translation", {0, 1, 0}}},
        {{"name", "Arm"},
         {"translation", {0.5, 0, 0}},
         {"rotation", {0, 0, 0.38268343, 0.9238795}}},
    };
    // Joint order gives bone indices: node 1 becomes bone 0 and node 2 bone 1, whose parent is
    // therefore 0.
    gltf.json["skins"] = {{{"name", "rig"}, {"joints", {1, 2}}}};
    gltf.json["scenes"] = {{{"name", "stage"}, {"nodes", {0}}}};
    // AddFloats returns the index of the accessor it adds; the four times are the frames 0 to 3 at
    // 30 fps.
    const int times = gltf.AddFloats({0.0f, 1.0f / 30, 2.0f / 30, 3.0f / 30}, "SCALAR");
    // Four keys per sampler: 12 floats as VEC3, and 16 floats as VEC4 for rotations.
    const int translations =
        gltf.AddFloats({0, 1, 0, 0.1f, 1, 0, 0.3f, 1.2f, 0, 0.6f, 1, -0.5f}, "VEC3");
    const int rotations =
        gltf.AddFloats({0, 0, 0, 1, 0, 0.19509032f, 0, 0.98078528f, 0, 0.38268343f, 0, 0.9238795f,
                        0, 0.70710677f, 0, 0.70710677f},
                       "VEC4");
    const int scales = gltf.AddFloats({1, 1, 1, 2, 2, 2, 1.5f, 1.5f, 1.5f, 1, 1, 1}, "VEC3");
    // The samplers set no interpolation, which glTF treats as LINEAR; all three channels animate
    // Arm (node 2), and the tag table is carried in the animation's extras.
    gltf.json["animations"] = {
        {{"name", "wave"},
         {"samplers",
          {{{"input", times}, {"output", translations}},
           {{"input", times}, {"output", rotations}},
           {{"input", times}, {"output", scales}}}},
         {"channels",
          {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "translation"}}}},
           {{"sampler", 1}, {"target", {{"node", 2}, {"path", "rotation"}}}},
           {{"sampler", 2}, {"target", {{"node", 2}, {"path", "scale"}}}}}},
         {"extras", {{"tags", {{"Hit", {0.0, 0.1}}}}}}}};
    return gltf;
}

// Keys already on 30 fps frames, imported at 30 fps and exported again, must give the same outputs
// as the source.
TEST(GltfImporterTest, GltfLinearKeysAtTheImportRateComeBackAsTheSameKeys)
{
    TTempDirectory work;
    TGltfBuilder source = SkinnedAsset();
    work.Write("rig.gltf", source.Text());
    TTempDirectory out;
    EXPECT_EQ(ImportInto((work.Path() / "rig.gltf").string(), out, 30),
              (std::vector<std::string>{"rig.skl.xml", "wave.san", "stage.scn.xml"}));

    const Testing::TSkeletonFile skeleton(out.Root(), "rig.skl.xml");
    ASSERT_EQ(skeleton->GetBones().size(), 2u);
    EXPECT_EQ(skeleton->GetBones()[1].parentIndex, 0);
    const Testing::TSkeletalAnimationFile animation(out.Root(), "wave.san");
    // One key per source time: four.
    EXPECT_EQ(animation->GetKeyLists()[0].size(), 4u);
    // The armature node's transform is the animation's offset.
    EXPECT_FLOAT_EQ(animation->GetOffsetTranslation().z, 5.0f);
    const Resource::TAnimation::TTagTable tags = animation->GetTags();
    // The tag table read from extras must keep the Hit entry.
    ASSERT_EQ(tags.count(u"Hit"), 1u);

    TGltfExporter exporter;
    exporter.AddSkeletalAnimation(*animation, "wave", &*skeleton);
    const tinygltf::Model again = Testing::ParseGltf(exporter.ToGlb());
    const tinygltf::Model first = Testing::ParseGltf(source.Text());
    ASSERT_EQ(again.animations.size(), 1u);
    // Only Arm's channels are compared; the re-export may order samplers differently, so each is
    // matched to the source by its target path.
    for (const tinygltf::AnimationChannel& channel : again.animations[0].channels)
    {
        if (again.nodes[channel.target_node].name != "Arm")
        {
            continue;
        }
        // Maps the path to the sampler index SkinnedAsset gave it: translation 0, rotation 1,
        // scale 2.
        const int firstSampler = channel.target_path == "translation" ? 0
                                 : channel.target_path == "rotation"  ? 1
                                                                      : 2;
        const std::vector<float> expected =
            Testing::AccessorFloats(first, first.animations[0].samplers[firstSampler].output);
        const std::vector<float> actual =
            Testing::AccessorFloats(again, again.animations[0].samplers[channel.sampler].output);
        ASSERT_EQ(actual.size(), expected.size()) << channel.target_path;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR(actual[i], expected[i], 1e-5) << channel.target_path << " " << i;
        }
        const std::vector<float> times =
            Testing::AccessorFloats(again, again.animations[0].samplers[channel.sampler].input);
        // The fourth time must still be 3/30 = 0.1 s after the round trip.
        EXPECT_FLOAT_EQ(times[3], 0.1f);
    }
}

// One node animated by one sampler of `interpolation` over `times`/`values`; imported at
// `frameRate`, the keys of the general animation written for it.
std::vector<Resource::TAnimationKey> ImportedKeys(const std::string& path,
                                                  const std::string& interpolation,
                                                  const std::vector<float>& times,
                                                  const std::vector<float>& values, int frameRate)
{
    // A lone node with no scene, so only the general animation file is written; rotation keys need
    // VEC4 and the other paths VEC3.
    TGltfBuilder gltf;
    gltf.json["nodes"] = {{{"name", "Box"}}};
    const int input = gltf.AddFloats(times, "SCALAR");
    const int output = gltf.AddFloats(values, path == "rotation" ? "VEC4" : "VEC3");
    gltf.json["animations"] = {
        {{"name", "move"},
         {"samplers", {{{"input", input}, {"output", output}, {"interpolation", interpolation}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", path}}}}}}}};
    TTempDirectory work;
    work.Write("move.gltf", gltf.Text());
    TTempDirectory out;
    ImportInto((work.Path() / "move.gltf").string(), out, frameRate);
    const Testing::TGeneralAnimationFile animation(out.Root(), "move.gan");
    return animation->GetKeys();
}

// At 4 fps over 0 to 1 s the frames are 0, 0.25, 0.5, 0.75 and 1, giving five keys; STEP holds the
// first value until the key at 1 s, so frame 3 is 0 and frame 4 is 4.
TEST(GltfImporterTest, SamplersAreEvaluatedExactlyAtTheFrames)
{
    // Keys at 0 and 1 s; frames every 0.25 s.
    const std::vector<Resource::TAnimationKey> step =
        ImportedKeys("translation", "STEP", {0, 1}, {0, 0, 0, 4, 0, 0}, 4);
    ASSERT_EQ(step.size(), 5u);
    EXPECT_FLOAT_EQ(step[3].translation.x, 0.0f);
    EXPECT_FLOAT_EQ(step[4].translation.x, 4.0f);

    // LINEAR at 0.25 s gives x = 4 × 0.25 = 1, and at 0.75 s gives y = 8 × 0.75 = 6.
    const std::vector<Resource::TAnimationKey> linear =
        ImportedKeys("translation", "LINEAR", {0, 1}, {0, 0, 0, 4, 8, 0}, 4);
    EXPECT_FLOAT_EQ(linear[1].translation.x, 1.0f);
    EXPECT_FLOAT_EQ(linear[3].translation.y, 6.0f);

    // A half turn about z in two keys: slerp gives the quarter turn at 0.5 s.
    const std::vector<Resource::TAnimationKey> slerp =
        ImportedKeys("rotation", "LINEAR", {0, 1}, {0, 0, 0, 1, 0, 0, 0.70710677f, 0.70710677f}, 2);
    EXPECT_NEAR(slerp[1].rotation.z, std::sin(kPi / 8), 1e-6);
    EXPECT_NEAR(slerp[1].rotation.w, std::cos(kPi / 8), 1e-6);

    // Hermite spline from 0 to 1 with tangents 0 and 3 (per second): at u = 0.5,
    // 0.5 * 0 + 0.125 * 0 + 0.5 * 1 + (-0.125) * 3 = 0.125.
    const std::vector<Resource::TAnimationKey> cubic =
        ImportedKeys("translation", "CUBICSPLINE", {0, 1},
                     {9, 9, 9, 0, 0, 0, 0, 0, 0, 3, 3, 3, 1, 1, 1, 9, 9, 9}, 2);
    ASSERT_EQ(cubic.size(), 3u);
    EXPECT_NEAR(cubic[1].translation.x, 0.125f, 1e-6);
    EXPECT_FLOAT_EQ(cubic[2].translation.x, 1.0f);

    // A node with only rotation keys keeps its rest translation and scale in every key.
    EXPECT_FLOAT_EQ(slerp[1].scale, 1.0f);
}

// Frame times are computed as doubles while key times are stored as floats, and these must still
// count as the same times.
TEST(GltfImporterTest, FramesOnKeyTimesTakeTheKeysExactly)
{
    // Keys at k / 30 s as floats, which the frames of 30 fps (doubles) only round to. The
    // large steps would show any interpolation next to a key in the last bits.
    std::vector<float> times, values;
    for (int k = 0; k < 8; ++k)
    {
        times.push_back(static_cast<float>(k) / 30.0f);
        // x alternates between 0 and 1000, so any blend with a neighbouring key would change x far
        // beyond rounding.
        values.insert(values.end(), {k % 2 == 0 ? 0.0f : 1000.0f, 0.1f * k, -77.7f * k});
    }
    for (const char* interpolation : {"LINEAR", "STEP"})
    {
        SCOPED_TRACE(interpolation);
        const std::vector<Resource::TAnimationKey> keys =
            ImportedKeys("translation", interpolation, times, values, 30);
        ASSERT_EQ(keys.size(), times.size());
        for (std::size_t k = 0; k < keys.size(); ++k)
        {
            // Exact equality: each frame must take its key's value unchanged.
            EXPECT_EQ(keys[k].translation.x, values[k * 3]) << k;
            EXPECT_EQ(keys[k].translation.y, values[k * 3 + 1]) << k;
            EXPECT_EQ(keys[k].translation.z, values[k * 3 + 2]) << k;
        }
    }
}

// A GLB file split into its JSON and its binary chunk, and put back together.
struct TGlb
{
    nlohmann::json json;
    std::string binary;

    TGlb() = default;
    // The JSON length is the word at offset 12 and the JSON starts at 20; the binary chunk's
    // length is the word at 20 + jsonLength and its data starts 8 bytes later, at 28 + jsonLength.
    explicit TGlb(const std::string& bytes)
    {
        const std::uint32_t jsonLength = Testing::Word(bytes, 12);
        json = nlohmann::json::parse(bytes.substr(20, jsonLength));
        binary = bytes.substr(28 + jsonLength, Testing::Word(bytes, 20 + jsonLength));
    }

    std::string Bytes() const
    {
        std::string text = json.dump();
        // Pads the JSON with spaces to a multiple of four, e.g. 10 bytes gets 2 spaces and 12 gets
        // none.
        text.append((4 - text.size() % 4) % 4, ' ');
        std::string out = "glTF";
        // Appends the low 32 bits of value, least significant byte first.
        const auto put = [&out](std::size_t value)
        {
            for (int shift = 0; shift < 32; shift += 8)
            {
                out.push_back(static_cast<char>((value >> shift) & 0xFF));
            }
        };
        put(2);
        // The total length is 12 header bytes plus two 8-byte chunk headers, hence 28 plus both
        // chunk sizes.
        put(28 + text.size() + binary.size());
        put(text.size());
        out += "JSON" + text;
        put(binary.size());
        // The length of 4 keeps the terminating NUL as the chunk type's fourth byte.
        out.append("BIN\0", 4);
        return out + binary;
    }
};

// Edits the JSON of one exported GLB so that the declared buffer length and the real binary chunk
// disagree, and checks which edits still import.
TEST(GltfImporterTest, GlbBinaryChunkIsReadAsItsBufferDeclares)
{
    const Testing::TGeneralAnimationFile door(kData, "door.gan");
    TGltfExporter exporter;
    exporter.AddGeneralAnimation(*door, "door");
    const TGlb exported(exporter.ToGlb());
    const std::size_t chunk = exported.binary.size();
    struct TCase
    {
        const char* name;
        std::function<void(TGlb&)> edit;
        // An empty error string matches any message, so that case only requires a
        // TInterchangeError whose message starts with the path.
        const char* error; // null: imports the door's keys; else part of the message
    };
    const std::vector<TCase> cases = {
        {"as exported", [](TGlb&) {}, nullptr},
        {"with an image in a buffer view",
         [](TGlb& glb) {
             glb.json["images"] = {{{"bufferView", 0}, {"mimeType", "image/png"}}};
         },
         nullptr},
        {"buffer shorter than the chunk",
         [chunk](TGlb& glb) { glb.json["buffers"][0]["byteLength"] = chunk - 4; },
         "past the end of buffer 0"},
        {"empty buffer", [](TGlb& glb) { glb.json["buffers"][0]["byteLength"] = 0; },
         "past the end of buffer 0"},
        {"empty buffer beside an image",
         [](TGlb& glb)
         {
             glb.json["images"] = {{{"bufferView", 0}, {"mimeType", "image/png"}}};
             glb.json["buffers"][0]["byteLength"] = 0;
         },
         ""},
        {"buffer longer than the chunk",
         [chunk](TGlb& glb) { glb.json["buffers"][0]["byteLength"] = chunk + 4; }, "byteLength"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case starts from an unedited copy of the export.
        TGlb glb = exported;
        test.edit(glb);
        TTempDirectory work;
        const std::string path = work.Write("door.glb", glb.Bytes()).string();
        if (test.error != nullptr)
        {
            try
            {
                TGltfImporter().Import(path);
                ADD_FAILURE() << "no error";
            }
            catch (const TInterchangeError& e)
            {
                // The message must begin with the input path followed by ": ".
                EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
                EXPECT_NE(std::string(e.what()).find(test.error), std::string::npos) << e.what();
            }
            continue;
        }
        TTempDirectory out;
        ASSERT_EQ(ImportInto(path, out, door->GetFrameRate()),
                  (std::vector<std::string>{"door.gan", "door.scn.xml"}));
        const Testing::TGeneralAnimationFile imported(out.Root(), "door.gan");
        ASSERT_EQ(imported->GetKeys().size(), door->GetKeys().size());
        for (std::size_t k = 0; k < door->GetKeys().size(); ++k)
        {
            ExpectSameVector(imported->GetKeys()[k].translation, door->GetKeys()[k].translation);
            ExpectSameRotation(imported->GetKeys()[k].rotation, door->GetKeys()[k].rotation);
        }
    }
}

// The binary starts with 16 filler bytes of 0xFF, followed by 160000 bytes of times and 480000
// bytes of values.
TEST(GltfImporterTest, NonFiniteFloatsOfAGlbAreFoundWhereverTheyLie)
{
    // Keys enough for their floats to fill a few hundred kilobytes, after bytes that no accessor
    // uses and that read as NaNs.
    constexpr std::size_t kKeys = 40000;
    std::vector<float> times(kKeys);
    std::vector<float> values(kKeys * 3);
    for (std::size_t k = 0; k < kKeys; ++k)
    {
        times[k] = static_cast<float>(k) / 30.0f;
        values[k * 3] = static_cast<float>(k);
        // The y components stay 0 from the vector's value-initialisation; x counts up and z down,
        // so the last key's z is -39999.
        values[k * 3 + 2] = -static_cast<float>(k);
    }
    struct TCase
    {
        const char* name;
        std::size_t time;  // index of a time made infinite, or kKeys
        std::size_t value; // index of a value made NaN, or values.size()
        const char* pointer;
    };
    const std::vector<TCase> cases = {
        {"all finite", kKeys, values.size(), nullptr},
        {"NaN among the last values", kKeys, values.size() - 2, "/samplers/0/output"},
        {"NaN in the middle", kKeys, values.size() / 2 + 1, "/samplers/0/output"},
        {"infinite last time", kKeys - 1, values.size(), "/samplers/0/input"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<float> badTimes = times;
        std::vector<float> badValues = values;
        if (test.time < kKeys)
        {
            badTimes[test.time] = std::numeric_limits<float>::infinity();
        }
        if (test.value < values.size())
        {
            badValues[test.value] = std::numeric_limits<float>::quiet_NaN();
        }
        TGlb glb;
        glb.binary.assign(16, '\xFF');
        glb.binary.append(reinterpret_cast<const char*>(badTimes.data()), kKeys * 4);
        glb.binary.append(reinterpret_cast<const char*>(badValues.data()), kKeys * 12);
        // Both views skip the 16 filler bytes; componentType 5126 is glTF's FLOAT, and no scene is
        // given, so a successful import writes only slide.gan.
        glb.json = {
            {"asset", {{"version", "2.0"}}},
            {"nodes", {{{"name", "Box"}}}},
            {"buffers", {{{"byteLength", glb.binary.size()}}}},
            {"bufferViews",
             {{{"buffer", 0}, {"byteOffset", 16}, {"byteLength", kKeys * 4}},
              {{"buffer", 0}, {"byteOffset", 16 + kKeys * 4}, {"byteLength", kKeys * 12}}}},
            {"accessors",
             {{{"bufferView", 0}, {"componentType", 5126}, {"count", kKeys}, {"type", "SCALAR"}},
              {{"bufferView", 1}, {"componentType", 5126}, {"count", kKeys}, {"type", "VEC3"}}}},
            {"animations",
             {{{"name", "slide"},
               {"samplers", {{{"input", 0}, {"output", 1}}}},
               {"channels",
                {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}}}}}}};
        TTempDirectory work;
        const std::string path = work.Write("slide.glb", glb.Bytes()).string();
        if (test.pointer == nullptr)
        {
            TTempDirectory out;
            ASSERT_EQ(ImportInto(path, out, 30), std::vector<std::string>{"slide.gan"});
            const Testing::TGeneralAnimationFile slide(out.Root(), "slide.gan");
            ASSERT_EQ(slide->GetKeys().size(), kKeys);
            EXPECT_EQ(slide->GetKeys().back().translation.z, -static_cast<float>(kKeys - 1));
            continue;
        }
        try
        {
            TGltfImporter().Import(path);
            ADD_FAILURE() << "no error";
        }
        catch (const TInterchangeError& e)
        {
            const std::string message = e.what();
            // The message must start with the path and the JSON pointer of the accessor that holds
            // the bad float.
            EXPECT_EQ(message.rfind(path + ": /animations/0" + test.pointer, 0), 0u) << message;
            EXPECT_NE(message.find("not finite"), std::string::npos) << message;
        }
    }
}

// Scale (1,2,3) is written as its mean, (1+2+3)/3 = 2; the material gives the first warning and
// the node's scale the second, naming the node.
TEST(GltfImporterTest, NonUniformScaleIsWrittenAsItsMeanWithAWarning)
{
    std::vector<std::string> warnings;
    TGltfBuilder gltf;
    gltf.json["nodes"] = {{{"name", "Box"}, {"scale", {1, 2, 3}}}};
    gltf.json["scenes"] = {{{"nodes", {0}}}};
    gltf.json["materials"] = {{{"name", "Paint"}}};
    TTempDirectory work;
    work.Write("box.gltf", gltf.Text());
    TTempDirectory out;
    EXPECT_EQ(ImportInto((work.Path() / "box.gltf").string(), out, 30, &warnings),
              std::vector<std::string>{"scene0.scn.xml"});
    const Testing::TSceneFile scene(out.Root(), "scene0.scn.xml");
    EXPECT_FLOAT_EQ(scene->GetNodeElements()[0]->GetTransform().scale, 2.0f);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("materials are ignored"), std::string::npos);
    EXPECT_NE(warnings[1].find("'Box'"), std::string::npos);
}

// The matrix's columns are (0,0,-2), (0,2,0), (2,0,0) and (1,2,3): the first column's length gives
// scale 2 and its direction shows x mapped to -z, while the last column is the translation.
TEST(GltfImporterTest, MatrixNodesAreDecomposed)
{
    TGltfBuilder gltf;
    // A quarter turn about y, scale 2, translation (1, 2, 3), column-major.
    gltf.json["nodes"] = {
        {{"name", "Lamp"}, {"matrix", {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 1, 2, 3, 1}}}};
    gltf.json["scenes"] = {{{"name", "room"}, {"nodes", {0}}}};
    TTempDirectory work;
    work.Write("room.gltf", gltf.Text());
    TTempDirectory out;
    ImportInto((work.Path() / "room.gltf").string(), out, 30);
    const Testing::TSceneFile scene(out.Root(), "room.scn.xml");
    const Math::TSrtTransform& transform = scene->GetNodeElements()[0]->GetTransform();
    ExpectSameVector(transform.translation, Math::Vec3(1, 2, 3));
    EXPECT_NEAR(transform.scale, 2.0f, 1e-5);
    ExpectSameVector(transform.rotation * Math::Vec3(1, 0, 0), Math::Vec3(0, 0, -1));
}

// The skin name becomes a plain file name with no path separators, the copied animation renamed
// WAVE clashes with wave and becomes WAVE_2, and the empty scene name falls back to scene0.
TEST(GltfImporterTest, OutputNamesAreMadeSafeAndUnique)
{
    TGltfBuilder gltf = SkinnedAsset();
    gltf.json["skins"][0]["name"] = "../../etc/passwd";
    gltf.json["animations"].push_back(gltf.json["animations"][0]);
    gltf.json["animations"][1]["name"] = "WAVE";
    gltf.json["scenes"][0]["name"] = "";
    TTempDirectory work;
    work.Write("rig.gltf", gltf.Text());
    TTempDirectory out;
    EXPECT_EQ(ImportInto((work.Path() / "rig.gltf").string(), out, 30),
              (std::vector<std::string>{"____etc_passwd.skl.xml", "wave.san", "WAVE_2.san",
                                        "scene0.scn.xml"}));
    EXPECT_EQ(SafeFileName("..", "x"), "_");
    EXPECT_EQ(SafeFileName(" . ", "x"), "x");
    EXPECT_EQ(SafeFileName("a/b\\c:d", "x"), "a_b_c_d");
}

// WriteFiles checks for clashes before it writes anything: b.gan comes first in the list yet is
// not written because a.san exists; with force set, a.san is replaced.
TEST(GltfImporterTest, ExistingFilesAreKeptUnlessForced)
{
    TTempDirectory out;
    out.Write("a.san", "old");
    const std::vector<TImportedFile> files = {{"b.gan", "new b"}, {"a.san", "new a"}};
    EXPECT_THROW(TGltfImporter::WriteFiles(out.Root(), files, false), TInterchangeError);
    EXPECT_EQ(out.Read("a.san"), "old");
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "b.gan"));
    TGltfImporter::WriteFiles(out.Root(), files, true);
    EXPECT_EQ(out.Read("a.san"), "new a");
}

// One bad-input case: make returns the exact text to write, and each string in expected must occur
// in the message.
struct TBadInput
{
    const char* name;
    std::function<std::string(TGltfBuilder&)> make;
    std::vector<std::string> expected;
};

TEST(GltfImporterTest, BadInputEndsInOneMessageNamingTheFileAndThePath)
{
    // Wraps an edit of the SkinnedAsset builder into a maker that applies the edit and returns the
    // builder's text.
    const auto edit = [](const std::function<void(TGltfBuilder&)>& change)
    {
        return [change](TGltfBuilder& gltf)
        {
            change(gltf);
            return gltf.Text();
        };
    };
    const std::vector<TBadInput> cases = {
        {"malformed JSON",
         [](TGltfBuilder&) { return std::string("{\"asset\": {\n  \"version\" 2"); },
         {"malformed JSON", "line 2, column"}},
        {"number beyond double's range",
         [](TGltfBuilder&) { return std::string("22222222E2222222222222222222222{\"v}]}"); },
         {"malformed JSON", "number overflow"}},
        {"accessor of the wrong type",
         edit([](TGltfBuilder& g) { g.json["animations"][0]["samplers"][0]["output"] = 0; }),
         {"/animations/0/samplers/0/output", "SCALAR, not VEC3"}},
        {"accessor out of range of its view",
         edit([](TGltfBuilder& g) { g.json["accessors"][1]["count"] = 400; }),
         {"/animations/0/samplers/0/output", "runs past the end"}},
        {"missing accessor",
         edit([](TGltfBuilder& g) { g.json["animations"][0]["samplers"][2]["output"] = 99; }),
         {"/animations/0/samplers/2/output", "no accessor 99"}},
        {"sparse accessor",
         edit(
             [](TGltfBuilder& g)
             {
                 g.json["accessors"][2]["sparse"] = {
                     {"count", 1},
                     {"indices", {{"bufferView", 0}, {"componentType", 5125}}},
                     {"values", {{"bufferView", 0}}}};
             }),
         {"/animations/0/samplers/1/output", "sparse"}},
        {"node cycle",
         edit([](TGltfBuilder& g) { g.json["nodes"][2]["children"] = {0}; }),
         {"/nodes/", "cycle"}},
        {"skin without joints",
         edit([](TGltfBuilder& g) { g.json["skins"][0]["joints"] = nlohmann::json::array(); }),
         {"/skins/0/joints", "without joints"}},
        {"animation targeting a missing node",
         edit([](TGltfBuilder& g)
              { g.json["animations"][0]["channels"][1]["target"]["node"] = 7; }),
         {"/animations/0/channels/1/target/node", "no node 7"}},
        {"URI outside the directory",
         edit(
             [](TGltfBuilder& g) {
                 g.json["buffers"] = {{{"byteLength", 4}, {"uri", "../secret.bin"}}};
             }),
         {"/buffers/0/uri", "outside"}},
        {"absolute URI",
         edit(
             [](TGltfBuilder& g) {
                 g.json["buffers"] = {{{"byteLength", 4}, {"uri", "/etc/hostname"}}};
             }),
         {"/buffers/0/uri", "outside"}},
        {"short buffer",
         edit([](TGltfBuilder& g) { g.json["bufferViews"][1]["byteOffset"] = 100000; }),
         {"/animations/0/samplers/0/output", "past the end of buffer"}},
        {"times not increasing",
         edit([](TGltfBuilder& g) { g.json["accessors"][0]["bufferView"] = 2; }),
         {"/animations/0/samplers/0/input"}},
    };
    for (const TBadInput& bad : cases)
    {
        SCOPED_TRACE(bad.name);
        // Each case starts from a fresh SkinnedAsset, so edits never carry over.
        TGltfBuilder gltf = SkinnedAsset();
        // The buffers the edits refer to must be in the JSON the builder writes.
        TTempDirectory work;
        const std::string text = bad.make(gltf);
        std::string written = text;
        if (std::string(bad.name).find("URI") != std::string::npos)
        {
            // Keep the edited buffer list: write the builder's JSON with its buffers replaced.
            nlohmann::json json = nlohmann::json::parse(gltf.Text());
            json["buffers"] = gltf.json["buffers"];
            written = json.dump();
        }
        const std::string path = work.Write("bad.gltf", written).string();
        try
        {
            TGltfImporter().Import(path);
            ADD_FAILURE() << "no error";
        }
        catch (const TInterchangeError& e)
        {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
            for (const std::string& part : bad.expected)
            {
                EXPECT_NE(message.find(part), std::string::npos) << message;
            }
        }
    }
}

TEST(GltfImporterTest, InputsOverOneGibibyteAreRefusedUnread)
{
    TTempDirectory work;
    const std::filesystem::path huge = work.Path() / "huge.glb";
    work.Write("huge.glb", "glTF");
    // resize_file makes the file one byte over the limit while it holds only the four bytes
    // written above followed by zeros.
    std::filesystem::resize_file(huge, TGltfImporter::MaxInputSize + 1);
    try
    {
        TGltfImporter().Import(huge.string());
        ADD_FAILURE() << "no error";
    }
    catch (const TInterchangeError& e)
    {
        EXPECT_NE(std::string(e.what()).find("larger than 1 GiB"), std::string::npos);
    }
}

} // namespace
} // namespace Interchange
} // namespace Quarvo
