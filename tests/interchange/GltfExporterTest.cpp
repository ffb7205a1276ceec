/*
 * Exports skeletons, skeletal and general animations, scenes and terrains through TGltfExporter.
 * Each result is parsed back with tinygltf and checked against resources loaded from the example
 * data or written into temporary directories. Each test fills one exporter, serialises it with
 * ToGlb or ToGltf, and reads the model that ParseGltf returns. Local helpers find a node by name,
 * find a node's parent, and read a translation that defaults to the origin. Warnings go to a
 * callback passed to the exporter's constructor, and tests collect them into a vector to count and
 * search them.
 */
#include <Quarvo/Interchange/GltfExporter.h>

#include "TestSupport/TempDirectory.h"
#include "interchange/InterchangeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>

namespace Quarvo
{
namespace Interchange
{
namespace
{

using Testing::AccessorFloats;
using Testing::ParseGltf;
using Testing::Word;

// The macro is a string literal; adjacent literals concatenate, so data files are named relative
// to kData.
const std::string kData = QUARVO_EXAMPLE_DATA "/";

struct TExported
{
    tinygltf::Model model;
    std::vector<std::string> warnings;
};

// Returns the first node with that name, or -1 when none has it. With duplicate names the lowest
// index wins.
int NodeNamed(const tinygltf::Model& model, const std::string& name)
{
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
    {
        if (model.nodes[i].name == name)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns the first node whose children list the given one, or -1 for a node that no node lists as
// a child.
int ParentOf(const tinygltf::Model& model, int node)
{
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
    {
        const std::vector<int>& children = model.nodes[i].children;
        if (std::find(children.begin(), children.end(), node) != children.end())
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<double> Translation(const tinygltf::Node& node)
{
    // A node with no translation is read as the origin.
    return node.translation.empty() ? std::vector<double>{0, 0, 0} : node.translation;
}

TEST(GltfExporterTest, SkeletonBecomesJointsUnderAnArmatureWithASkinAndABoneMesh)
{
    const Testing::TSkeletonFile skeleton(kData, "hero.skl.xml");
    TGltfExporter exporter;
    exporter.AddSkeleton(*skeleton, "hero");
    const tinygltf::Model model = ParseGltf(exporter.ToGlb());

    const std::vector<Resource::TSkeleton::TBone>& bones = skeleton->GetBones();
    ASSERT_EQ(model.skins.size(), 1u);
    const tinygltf::Skin& skin = model.skins[0];
    ASSERT_EQ(skin.joints.size(), bones.size());
    const int armature = NodeNamed(model, "hero");
    ASSERT_GE(armature, 0);
    EXPECT_EQ(skin.skeleton, armature);
    for (std::size_t i = 0; i < bones.size(); ++i)
    {
        const tinygltf::Node& node = model.nodes[skin.joints[i]];
        EXPECT_EQ(node.name, System::ToNarrow(bones[i].name));
        const int parent = ParentOf(model, skin.joints[i]);
        // Bones with parentIndex -1 hang under the armature node. Every other bone hangs under the
        // joint of its parent bone, and joints follow the skeleton's bone order.
        EXPECT_EQ(parent,
                  bones[i].parentIndex == -1 ? armature : skin.joints[bones[i].parentIndex]);
        const Math::Vec3& t = skeleton->GetPosture()[i].translation;
        const std::vector<double> written = Translation(node);
        EXPECT_NEAR(written[0], t.x, 1e-6);
        EXPECT_NEAR(written[1], t.y, 1e-6);
        EXPECT_NEAR(written[2], t.z, 1e-6);
    }
    // Inverse bind matrices undo the rest pose: the last one (RightArm) moves its joint's
    // armature-space position back to the origin.
    const std::vector<float> inverseBinds = AccessorFloats(model, skin.inverseBindMatrices);
    ASSERT_EQ(inverseBinds.size(), 16 * bones.size());
    // Each matrix takes 16 floats, so offset 16 * 4 starts the fifth joint's matrix, and offsets
    // 12 and 13 hold its x and y translation in glTF's column-major layout.
    EXPECT_NEAR(inverseBinds[16 * 4 + 12], 0.2, 1e-6);  // -(-0.2)
    EXPECT_NEAR(inverseBinds[16 * 4 + 13], -0.6, 1e-6); // -(0.25 + 0.35), Hips at 0

    const int meshNode = NodeNamed(model, "hero_bones");
    ASSERT_GE(meshNode, 0);
    EXPECT_EQ(model.nodes[meshNode].skin, 0);
    // The bone mesh node is a scene root, not a child of the armature, and is skinned by skin 0.
    EXPECT_EQ(ParentOf(model, meshNode), -1);
    const tinygltf::Primitive& primitive =
        model.meshes.at(model.nodes[meshNode].mesh).primitives[0];
    EXPECT_EQ(primitive.attributes.count("JOINTS_0"), 1u);
    EXPECT_EQ(primitive.attributes.count("WEIGHTS_0"), 1u);
}

TEST(GltfExporterTest, BonesWithMissingOrCyclicParentsBecomeRootsWithAWarning)
{
    Testing::TTempDirectory directory;
    // B's parent index 7 is out of range for four bones. C's parent is D (index 3) and D's parent
    // is C (index 2), which forms a cycle.
    directory.Write("odd.skl.xml", R"(<?xml version="1.0"?>
<VerUzurovud Version="6"><Animations>
<Bones Count="4">
<Bone Name="A" ParentIndex="-1"/><Bone Name="B" ParentIndex="7"/>
<Bone Name="C" ParentIndex="3"/><Bone Name="D" ParentIndex="2"/>
</Bones>
<Transform><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Transform>
<Posture BoneCount="4">
<Bone><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Bone>
<Bone><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Bone>
<Bone><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Bone>
<Bone><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Bone>
</Posture></Animations></VerUzurovud>
)");
    const Testing::TSkeletonFile skeleton(directory.Root(), "odd.skl.xml");
    std::vector<std::string> warnings;
    TGltfExporter exporter([&](const std::string& text) { warnings.push_back(text); });
    exporter.AddSkeleton(*skeleton, "odd");
    const tinygltf::Model model = ParseGltf(exporter.ToGltf());
    const int armature = NodeNamed(model, "odd");
    EXPECT_EQ(ParentOf(model, NodeNamed(model, "B")), armature);
    // C closes the cycle first and becomes a root; D stays C's child.
    EXPECT_EQ(ParentOf(model, NodeNamed(model, "C")), armature);
    EXPECT_EQ(ParentOf(model, NodeNamed(model, "D")), NodeNamed(model, "C"));
    // Exactly two warnings are expected: the first names B in quotes, and the second reports the
    // cycle.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("'B'"), std::string::npos);
    EXPECT_NE(warnings[1].find("cycle"), std::string::npos);
}

TEST(GltfExporterTest, SkeletalAnimationDrivesTheSkeletonsJointsWithKeysTagsAndOffset)
{
    const Testing::TSkeletonFile skeleton(kData, "hero.skl.xml");
    const Testing::TSkeletalAnimationFile walk(kData, "hero_walk.san");
    TGltfExporter exporter;
    exporter.AddSkeleton(*skeleton, "hero");
    exporter.AddSkeletalAnimation(*walk, "hero_walk", &*skeleton);
    const tinygltf::Model model = ParseGltf(exporter.ToGlb());

    ASSERT_EQ(model.skins.size(), 1u);
    ASSERT_EQ(model.animations.size(), 1u);
    const tinygltf::Animation& animation = model.animations[0];
    EXPECT_EQ(animation.name, "hero_walk");
    // Each animated bone gets three channels: translation, rotation and scale.
    EXPECT_EQ(animation.channels.size(), 3 * walk->GetBoneNames().size());
    const int frameRate = walk->GetFrameRate();
    for (const tinygltf::AnimationChannel& channel : animation.channels)
    {
        const tinygltf::AnimationSampler& sampler = animation.samplers[channel.sampler];
        EXPECT_EQ(sampler.interpolation, "LINEAR");
        const auto joint = std::find(model.skins[0].joints.begin(), model.skins[0].joints.end(),
                                     channel.target_node);
        ASSERT_NE(joint, model.skins[0].joints.end());
        // The joint's position in the skin is used as the index into the animation's key lists, so
        // the check relies on the joints following the animation's bone order.
        const auto bone = static_cast<std::size_t>(joint - model.skins[0].joints.begin());
        const std::vector<Resource::TAnimationKey>& keys = walk->GetKeyLists()[bone];
        const std::vector<float> times = AccessorFloats(model, sampler.input);
        const std::vector<float> values = AccessorFloats(model, sampler.output);
        ASSERT_EQ(times.size(), keys.size());
        // The input accessor's maximum must equal the last key time.
        EXPECT_EQ(model.accessors[sampler.input].maxValues.at(0), times.back());
        for (std::size_t k = 0; k < keys.size(); ++k)
        {
            // Key k falls at k / frameRate seconds; at 30 frames per second, key 3 falls at 0.1 s.
            EXPECT_FLOAT_EQ(times[k], static_cast<float>(k) / static_cast<float>(frameRate));
            if (channel.target_path == "translation")
            {
                EXPECT_FLOAT_EQ(values[3 * k + 1], keys[k].translation.y);
            }
            else if (channel.target_path == "rotation")
            {
                // Each rotation is written as four floats whose length must be 1, and w is
                // compared with the key's own w.
                const double length = std::sqrt(
                    values[4 * k] * values[4 * k] + values[4 * k + 1] * values[4 * k + 1] +
                    values[4 * k + 2] * values[4 * k + 2] + values[4 * k + 3] * values[4 * k + 3]);
                EXPECT_NEAR(length, 1.0, 1e-6);
                EXPECT_NEAR(values[4 * k + 3], keys[k].rotation.w, 1e-6);
            }
            else
            {
                // A key's single scale number is written to x, y and z.
                EXPECT_EQ(values[3 * k], keys[k].scale);
                EXPECT_EQ(values[3 * k + 2], keys[k].scale);
            }
        }
    }
    const tinygltf::Value& tags = animation.extras.Get("tags");
    ASSERT_TRUE(tags.IsObject());
    const tinygltf::Value& leftFoot = tags.Get("LeftFoot");
    ASSERT_EQ(leftFoot.ArrayLen(), 2u);
    // LeftFoot's tag holds a two-element array whose second element is 1.0.
    EXPECT_DOUBLE_EQ(leftFoot.Get(1).GetNumberAsDouble(), 1.0);
}

TEST(GltfExporterTest, WithoutSkeletonJointsAreMadeFromTheBoneNames)
{
    const Testing::TSkeletalAnimationFile walk(kData, "hero_walk.san");
    TGltfExporter exporter;
    exporter.AddSkeletalAnimation(*walk, "hero_walk", nullptr);
    const tinygltf::Model model = ParseGltf(exporter.ToGlb());
    ASSERT_EQ(model.skins.size(), 1u);
    ASSERT_EQ(model.skins[0].joints.size(), walk->GetBoneNames().size());
    for (std::size_t i = 0; i < walk->GetBoneNames().size(); ++i)
    {
        const tinygltf::Node& joint = model.nodes[model.skins[0].joints[i]];
        EXPECT_EQ(joint.name, System::ToNarrow(walk->GetBoneNames()[i]));
        // Joints made from bone names alone carry no translation or rotation.
        EXPECT_TRUE(joint.translation.empty() && joint.rotation.empty());
    }
}

TEST(GltfExporterTest, AnimationBonesMissingFromTheSkeletonAreSkippedWithAWarning)
{
    Testing::TTempDirectory directory;
    directory.Write("one.skl.xml", Testing::OneBoneSkeletonXml("Spine"));
    const Testing::TSkeletonFile skeleton(directory.Root(), "one.skl.xml");
    const Testing::TSkeletalAnimationFile walk(kData, "hero_walk.san");
    std::vector<std::string> warnings;
    TGltfExporter exporter([&](const std::string& text) { warnings.push_back(text); });
    exporter.AddSkeletalAnimation(*walk, "walk", &*skeleton);
    const tinygltf::Model model = ParseGltf(exporter.ToGlb());
    ASSERT_EQ(model.animations.size(), 1u);
    // Only the skeleton's single bone is animated, which gives three channels. Every other
    // animation bone adds one warning.
    EXPECT_EQ(model.animations[0].channels.size(), 3u);
    EXPECT_EQ(warnings.size(), walk->GetBoneNames().size() - 1);
}

TEST(GltfExporterTest, GlbAndGltfHoldTheSameBufferInWellFormedContainers)
{
    // Key tracks, matrices and meshes of several sizes, so that the buffer ends at every
    // remainder of base64's groups of three across the assets.
    const Testing::TSkeletonFile skeleton(kData, "hero.skl.xml");
    const Testing::TSkeletalAnimationFile walk(kData, "hero_walk.san");
    const Testing::TGeneralAnimationFile door(kData, "door.gan");
    // Three different sets of assets give binary buffers of different lengths.
    TGltfExporter first, second, third;
    first.AddSkeletalAnimation(*walk, "walk", &*skeleton);
    second.AddGeneralAnimation(*door, "door");
    third.AddSkeleton(*skeleton, "hero");
    third.AddGeneralAnimation(*door, "door");
    std::set<std::size_t> remainders;
    for (TGltfExporter* exporter : {&first, &second, &third})
    {
        const std::string glb = exporter->ToGlb();
        const std::string gltf = exporter->ToGltf();
        // Header, JSON chunk padded with blanks, binary chunk: lengths add up, 4-aligned.
        ASSERT_EQ(glb.compare(0, 4, "glTF"), 0);
        EXPECT_EQ(Word(glb, 4), 2u);
        // Bytes 4 and 8 hold the version and the total length. The first chunk's length is at 12,
        // its type at 16 and its data at 20.
        EXPECT_EQ(Word(glb, 8), glb.size());
        const std::uint32_t jsonLength = Word(glb, 12);
        EXPECT_EQ(Word(glb, 16), 0x4E4F534Au);
        EXPECT_EQ(jsonLength % 4, 0u);
        // The binary chunk header follows the JSON data. With jsonLength 1000, its length is at
        // 1020, its type at 1024 and its data at 1028, so the file holds 28 + 1000 + binaryLength
        // bytes.
        const std::uint32_t binaryLength = Word(glb, 20 + jsonLength);
        EXPECT_EQ(Word(glb, 24 + jsonLength), 0x004E4942u);
        EXPECT_EQ(binaryLength % 4, 0u);
        EXPECT_EQ(28u + jsonLength + binaryLength, glb.size());
        const nlohmann::json json = nlohmann::json::parse(glb.substr(20, jsonLength));
        EXPECT_EQ(json["buffers"][0]["byteLength"], binaryLength);
        // In the GLB the buffer lives in the binary chunk, so it has no uri. The .gltf form must
        // still decode to the same bytes.
        EXPECT_FALSE(json["buffers"][0].contains("uri"));

        const tinygltf::Model fromGlb = ParseGltf(glb);
        const tinygltf::Model fromGltf = ParseGltf(gltf);
        ASSERT_EQ(fromGlb.buffers.size(), 1u);
        ASSERT_EQ(fromGltf.buffers.size(), 1u);
        EXPECT_EQ(fromGltf.buffers[0].data, fromGlb.buffers[0].data);
        EXPECT_EQ(fromGltf.accessors.size(), fromGlb.accessors.size());
        remainders.insert(binaryLength % 3);
    }
    // More than one remainder modulo 3 shows that the base64 encoding was exercised with
    // differently sized tails.
    EXPECT_GT(remainders.size(), 1u);
}

TEST(GltfExporterTest, WriteLeavesExactlyTheAssetInAFileThatHeldMoreOrLessOrIsLinked)
{
    const Testing::TGeneralAnimationFile door(kData, "door.gan");
    TGltfExporter exporter;
    exporter.AddGeneralAnimation(*door, "door");
    for (const std::string name : {"door.glb", "door.gltf"})
    {
        SCOPED_TRACE(name);
        const std::string expected = name == "door.glb" ? exporter.ToGlb() : exporter.ToGltf();
        const Testing::TTempDirectory directory;
        // The earlier file is longer than the asset, one byte long, or empty. Write must leave
        // exactly the asset in each case, so a longer file must be cut.
        for (const std::string& before :
             {std::string(expected.size() * 2 + 3, 'x'), std::string("x"), std::string()})
        {
            const std::string path = directory.Write(name, before).string();
            exporter.Write(path);
            EXPECT_EQ(directory.Read(name), expected) << before.size() << " bytes before";
        }
        // Through a symbolic link the file it names is written; the link stays.
        directory.Write("target", std::string(expected.size() + 7, 'y'));
        const std::filesystem::path link = directory.Path() / ("link-" + name);
        // Writing through the link must change the file it names and leave the link itself as a
        // symbolic link.
        std::filesystem::create_symlink(directory.Path() / "target", link);
        exporter.Write(link.string());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(directory.Read("target"), expected);
    }
}

TEST(GltfExporterTest, GeneralAnimationAnimatesOneNode)
{
    const Testing::TGeneralAnimationFile door(kData, "door.gan");
    TGltfExporter exporter;
    exporter.AddGeneralAnimation(*door, "door");
    const tinygltf::Model model = ParseGltf(exporter.ToGltf());
    ASSERT_EQ(model.animations.size(), 1u);
    const int node = NodeNamed(model, "door");
    for (const tinygltf::AnimationChannel& channel : model.animations[0].channels)
    {
        // Every channel targets the single node named door.
        EXPECT_EQ(channel.target_node, node);
    }
    EXPECT_EQ(model.animations[0].channels.size(), 3u);
    EXPECT_TRUE(model.animations[0].extras.Get("tags").IsObject());
}

TEST(GltfExporterTest, SceneKeepsTreeTransformsTypesPropertiesAndElements)
{
    const Testing::TSceneFile level(kData, "level.scn.xml");
    TGltfExporter exporter;
    exporter.AddScene(*level, "level");
    const tinygltf::Model model = ParseGltf(exporter.ToGlb());
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.scenes[0].name, "level");
    EXPECT_EQ(model.scenes[0].nodes.size(), level->GetNodeElements().size());

    const int hero = NodeNamed(model, "Hero");
    ASSERT_GE(hero, 0);
    const tinygltf::Node& node = model.nodes[hero];
    EXPECT_EQ(node.extras.Get("type").Get<std::string>(), "SkinnedMesh");
    EXPECT_EQ(node.extras.Get("userDefinedProperties").Get<std::string>(),
              "player = true\nhealth = 100");
    // Rotation 0 1.5708 0: a quarter turn about y.
    ASSERT_EQ(node.rotation.size(), 4u);
    // A quarter turn about y is the quaternion (0, sin(pi/4), 0, cos(pi/4)), so components 1 and 3
    // are both sqrt(0.5), about 0.7071.
    EXPECT_NEAR(node.rotation[1], std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(node.rotation[3], std::sqrt(0.5), 1e-5);
    const tinygltf::Value& elements = node.extras.Get("elements");
    ASSERT_TRUE(elements.IsArray());
    EXPECT_EQ(elements.Get(0).Get("name").Get<std::string>(), "Skeleton");
    // Attributes are nested arrays, and the first attribute's first element is its name.
    EXPECT_EQ(elements.Get(1).Get("attributes").Get(0).Get(0).Get<std::string>(), "Name");
    EXPECT_EQ(ParentOf(model, NodeNamed(model, "Torch")), hero);
}

TEST(GltfExporterTest, TerrainIsOneMeshOfTheGridsTrianglesAndStepThinsIt)
{
    const Testing::TTerrainFile island(kData, "island.ted");
    const Math::TSize size = island->GetSize();
    for (int step : {1, 5})
    {
        TGltfExporter exporter;
        exporter.AddTerrain(*island, "island", step);
        const tinygltf::Model model = ParseGltf(exporter.ToGlb());
        ASSERT_EQ(model.meshes.size(), 1u);
        const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
        // Columns are every step-th vertex plus the last one when width - 1 is not a multiple of
        // the step. For width 12 and step 5 that is 11 / 5 + 1 = 3 columns, at 0, 5 and 10, plus 1
        // for column 11, which makes 4.
        const int columns = (size.width - 1) / step + 1 + ((size.width - 1) % step != 0 ? 1 : 0);
        const int rows = (size.height - 1) / step + 1 + ((size.height - 1) % step != 0 ? 1 : 0);
        const std::vector<float> positions =
            AccessorFloats(model, primitive.attributes.at("POSITION"));
        ASSERT_EQ(positions.size(), 3u * columns * rows);
        // Each grid cell becomes two triangles of three indices, which gives six indices per cell.
        EXPECT_EQ(model.accessors[primitive.indices].count, 6u * (columns - 1) * (rows - 1));
        // The last vertex is the grid's far corner, whatever the step.
        const Math::Vec3 corner =
            island->GetVertexPosition(Math::TPoint(size.width - 1, size.height - 1));
        // The last vertex is the grid's far corner, whatever the step.
        EXPECT_FLOAT_EQ(positions[positions.size() - 3], corner.x);
        EXPECT_FLOAT_EQ(positions[positions.size() - 2], corner.y);
        const std::vector<float> normals = AccessorFloats(model, primitive.attributes.at("NORMAL"));
        const Math::Vec3 n = island->GetVertexNormal(Math::TPoint(0, 0));
        // normals[1] is the y component of the first vertex's normal, the one at grid point (0,
        // 0).
        EXPECT_FLOAT_EQ(normals[1], n.y);
    }
}

TEST(GltfExporterTest, TerrainWithoutTrianglesIsRefused)
{
    Testing::TTempDirectory directory;
    // The terrain described here yields no triangle, so AddTerrain must throw TInterchangeError
    // instead of exporting an empty mesh.
    directory.Write("line.ted", "line.raw 2 1 3 1 0 10\n");
    directory.Write("line.raw", std::string(6, '\0'));
    const Testing::TTerrainFile line(directory.Root(), "line.ted");
    TGltfExporter exporter;
    EXPECT_THROW(exporter.AddTerrain(*line, "line", 1), TInterchangeError);
}

} // namespace
} // namespace Interchange
} // namespace Quarvo
