/*
 * Builds a glTF model in memory from engine resources (skeletons, skeletal and general animations,
 * scenes and terrains) and writes it as a GLB or as glTF JSON with the buffer embedded as base64.
 * TImpl holds the tinygltf model, one TGltfBuffer that every buffer view refers to as buffer 0,
 * the list of root nodes, the scene name and the joint sets made so far. The Add methods only
 * append nodes, meshes, accessors and animations. Finished rebuilds the single default scene from
 * the roots at every output, so more can be added after a write. AssetJson lets tinygltf write
 * every object but the buffer, then appends the buffers member itself so that the bytes are
 * streamed straight from TGltfBuffer.
 */
#include <Quarvo/Interchange/GltfExporter.h>

#include "FileOutput.h"
#include "GltfBuffer.h"
#include "TransformMath.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

namespace Quarvo
{
namespace Interchange
{

namespace
{

using Resource::TAnimation;
using Resource::TAnimationKey;

// The joints made for one skeleton (or for the bone names of one animation).
struct TJointSet
{
    // Used as the owner in warnings and as the armature node's name.
    std::string name;
    // Node index of the armature node; -1 until AddJoints has made it.
    int armature = -1;
    // Node indices of the joints, in bone order; also the skin's joint list.
    std::vector<int> joints;
    // Bone names in the same order as joints; animations find their joint by a linear search here.
    std::vector<std::string> names;
    // Whether an animation's offset has been put on the armature node; only the first one is.
    bool offsetSet = false;
    TTrs offset;
};

// An octahedron: the corners along the axes, and its faces, counter-clockwise from outside.
const float kDirections[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                 {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
// Indices into kDirections; e.g. {0, 2, 4} joins the +X, +Y and +Z corners.
const std::uint32_t kFaces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                    {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
// Size of the marker shown at scene nodes and animated nodes.
constexpr float kMarkerRadius = 0.1f;

tinygltf::Value Number(double value)
{
    return tinygltf::Value(value);
}

// Builds extras of the form {"tags": {name: [time, ...]}}, each tag name narrowed and each time
// widened to a double.
tinygltf::Value TagsExtras(const TAnimation::TTagTable& tags)
{
    tinygltf::Value::Object table;
    for (const auto& [name, times] : tags)
    {
        tinygltf::Value::Array list;
        for (float time : times)
        {
            list.push_back(Number(time));
        }
        table[System::ToNarrow(name)] = tinygltf::Value(std::move(list));
    }
    tinygltf::Value::Object extras;
    extras["tags"] = tinygltf::Value(std::move(table));
    return tinygltf::Value(std::move(extras));
}

// Only parts that differ exactly from the identity are written, so an identity TRS leaves the node
// without translation, rotation or scale properties.
void SetNodeTransform(tinygltf::Node& node, const TTrs& trs)
{
    if (trs.translation != std::array<double, 3>{0.0, 0.0, 0.0})
    {
        node.translation.assign(trs.translation.begin(), trs.translation.end());
    }
    if (trs.rotation != std::array<double, 4>{0.0, 0.0, 0.0, 1.0})
    {
        node.rotation.assign(trs.rotation.begin(), trs.rotation.end());
    }
    if (trs.scale != std::array<double, 3>{1.0, 1.0, 1.0})
    {
        node.scale.assign(trs.scale.begin(), trs.scale.end());
    }
}

// Float rounding of a TRS, as it reaches the file; compared to see whether offsets agree.
bool SameTransform(const TTrs& a, const TTrs& b)
{
    // Translation and scale must agree within 1e-6 per component.
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(a.translation[i] - b.translation[i]) > 1e-6 ||
            std::fabs(a.scale[i] - b.scale[i]) > 1e-6)
        {
            return false;
        }
    }
    // Rotations are compared by |dot| near 1, so q and -q, which are the same rotation, count as
    // equal; this holds only for unit quaternions.
    double dot = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        dot += a.rotation[i] * b.rotation[i];
    }
    return std::fabs(std::fabs(dot) - 1.0) < 1e-6;
}

// Recursive: each element becomes {name, value}, plus "attributes" as [name, value] pairs and
// nested "elements", each only when non-empty.
tinygltf::Value ElementsExtras(const std::vector<Resource::TScene::TElement*>& elements)
{
    tinygltf::Value::Array list;
    for (const Resource::TScene::TElement* element : elements)
    {
        tinygltf::Value::Object object;
        object["name"] = tinygltf::Value(System::ToNarrow(element->GetName()));
        object["value"] = tinygltf::Value(System::ToNarrow(element->GetValue()));
        tinygltf::Value::Array attributes;
        for (const Resource::TScene::TAttribute* attribute : element->GetAttributes())
        {
            tinygltf::Value::Array pair;
            pair.emplace_back(System::ToNarrow(attribute->GetName()));
            pair.emplace_back(System::ToNarrow(attribute->GetValue()));
            attributes.emplace_back(std::move(pair));
        }
        if (!attributes.empty())
        {
            object["attributes"] = tinygltf::Value(std::move(attributes));
        }
        if (!element->GetElements().empty())
        {
            object["elements"] = ElementsExtras(element->GetElements());
        }
        list.emplace_back(std::move(object));
    }
    return tinygltf::Value(std::move(list));
}

} // namespace

// All state of one export; every Add call appends to it, and nothing is removed.
struct TGltfExporter::TImpl
{
    // May be empty; Warn then drops the text.
    TWarningHandler warning;
    tinygltf::Model model;
    // Holds the bytes of every buffer view; AssetJson emits it as the model's only buffer.
    TGltfBuffer buffer;
    // The nodes listed in the default scene; children of these are reached through the nodes'
    // children lists only.
    std::vector<int> roots;
    // Filled by NameScene only while empty, so the first non-empty name given wins, unless
    // AddScene overrides it.
    std::string sceneName;
    // Lets only the first AddScene replace the scene name; later scenes keep it.
    bool sceneNamedByScene = false;
    // Keyed by the skeleton's address, so the same object is exported once; map entries stay put,
    // so references into it survive later inserts.
    std::map<const Resource::TSkeleton*, TJointSet> skeletons;
    // One set per skeleton-less animation; a reference to back() is valid only until the next
    // push_back.
    std::vector<TJointSet> boneNameJoints;
    // Mesh index of the shared marker octahedron; -1 until MarkerMesh first builds it.
    int marker = -1;

    void Warn(const std::string& text) const
    {
        if (warning)
        {
            warning(text);
        }
    }

    // A buffer view over the buffer's bytes from `offset`, `size` long.
    int AddView(std::size_t offset, std::size_t size, int target)
    {
        // Every view uses buffer 0, the single buffer that AssetJson appends.
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = offset;
        view.byteLength = size;
        view.target = target;
        model.bufferViews.push_back(view);
        return static_cast<int>(model.bufferViews.size() - 1);
    }

    // Appends the bytes to the buffer and views them at the offset that AddBytes returns.
    int AddView(const void* bytes, std::size_t size, int target)
    {
        return AddView(buffer.AddBytes(bytes, size), size, target);
    }

    // A float accessor of `count` elements of `components` floats each; with min and max when
    // `bounds` is set.
    int AddFloats(const std::vector<float>& values, int type, int components, int target,
                  bool bounds)
    {
        // Element count from the float count; e.g. 9 floats with 3 components give 3 elements.
        const std::size_t count = values.size() / static_cast<std::size_t>(components);
        tinygltf::Accessor accessor;
        accessor.bufferView = AddView(values.data(), values.size() * sizeof(float), target);
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        accessor.count = count;
        accessor.type = type;
        if (bounds)
        {
            // Bounds start at +inf and -inf; float i updates component i % components, e.g. i = 4
            // with 3 components updates y of the second element.
            accessor.minValues.assign(components, std::numeric_limits<double>::infinity());
            accessor.maxValues.assign(components, -std::numeric_limits<double>::infinity());
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                const std::size_t c = i % static_cast<std::size_t>(components);
                accessor.minValues[c] = std::min<double>(accessor.minValues[c], values[i]);
                accessor.maxValues[c] = std::max<double>(accessor.maxValues[c], values[i]);
            }
        }
        model.accessors.push_back(accessor);
        return static_cast<int>(model.accessors.size() - 1);
    }

    // Indices are always written as 32-bit unsigned scalars, whatever their range.
    int AddIndices(const std::vector<std::uint32_t>& indices)
    {
        tinygltf::Accessor accessor;
        accessor.bufferView = AddView(indices.data(), indices.size() * sizeof(std::uint32_t),
                                      TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        accessor.count = indices.size();
        accessor.type = TINYGLTF_TYPE_SCALAR;
        model.accessors.push_back(accessor);
        return static_cast<int>(model.accessors.size() - 1);
    }

    // Triangles with positions (with bounds), normals and indices.
    tinygltf::Primitive Triangles(const std::vector<float>& positions,
                                  const std::vector<float>& normals,
                                  const std::vector<std::uint32_t>& indices)
    {
        // Adds three accessors in the order positions, normals, indices; only positions get min
        // and max.
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] =
            AddFloats(positions, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
        primitive.attributes["NORMAL"] =
            AddFloats(normals, TINYGLTF_TYPE_VEC3, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        primitive.indices = AddIndices(indices);
        return primitive;
    }

    int AddMesh(const std::string& name, const tinygltf::Primitive& primitive)
    {
        tinygltf::Mesh mesh;
        mesh.name = name;
        mesh.primitives.push_back(primitive);
        model.meshes.push_back(mesh);
        return static_cast<int>(model.meshes.size() - 1);
    }

    int AddNode(tinygltf::Node node)
    {
        model.nodes.push_back(std::move(node));
        return static_cast<int>(model.nodes.size() - 1);
    }

    // An empty name leaves the scene unnamed, so a later call can still name it.
    void NameScene(const std::string& name)
    {
        if (sceneName.empty())
        {
            sceneName = name;
        }
    }

    // Parents that form a tree: a missing parent or one that closes a cycle makes a root.
    std::vector<int> TreeParents(const std::vector<int>& given,
                                 const std::vector<std::string>& names,
                                 const std::string& owner) const
    {
        // First pass: a parent outside [0, count) other than -1, or a bone that is its own parent,
        // becomes a root; e.g. with 3 bones a parent of 5 is dropped.
        const int count = static_cast<int>(given.size());
        std::vector<int> parents(given);
        for (int i = 0; i < count; ++i)
        {
            if (parents[i] != -1 && (parents[i] < 0 || parents[i] >= count || parents[i] == i))
            {
                Warn(owner + ": bone '" + names[i] + "' has no bone " + std::to_string(parents[i]) +
                     " as parent; exported as a root");
                parents[i] = -1;
            }
        }
        // Second pass walks each chain upward. For the cycle 0 -> 1 -> 0, bone 0's walk reaches 0
        // and bone 0 becomes a root; bone 1's walk then ends at -1, so one bone per cycle is cut.
        // A chain that enters a cycle not containing bone i exceeds count steps, and bone i also
        // becomes a root.
        for (int i = 0; i < count; ++i)
        {
            int walker = parents[i];
            for (int steps = 0; walker != -1; ++steps)
            {
                if (walker == i || steps > count)
                {
                    Warn(owner + ": the parents of bone '" + names[i] +
                         "' form a cycle; exported as a root");
                    parents[i] = -1;
                    break;
                }
                walker = parents[walker];
            }
        }
        return parents;
    }

    // Joint nodes under an armature node, one skin over them and a bone mesh skinned to them.
    TJointSet AddJoints(const std::string& name, const std::vector<std::string>& names,
                        const std::vector<int>& givenParents, const std::vector<TTrs>& rest)
    {
        // The armature node is made and listed as a root even when there are no bones, in which
        // case no joints, skin or bone mesh are made.
        TJointSet set;
        set.name = name;
        set.names = names;
        tinygltf::Node armature;
        armature.name = name;
        set.armature = AddNode(armature);
        roots.push_back(set.armature);
        NameScene(name);
        const int count = static_cast<int>(names.size());
        if (count == 0)
        {
            Warn(name + ": no bones; exported as an empty node");
            return set;
        }
        const std::vector<int> parents = TreeParents(givenParents, names, name);
        // Joint nodes are all created first, so a parent with a higher index than its child
        // already exists when the links are made below.
        for (int i = 0; i < count; ++i)
        {
            tinygltf::Node node;
            node.name = names[i];
            SetNodeTransform(node, rest[i]);
            set.joints.push_back(AddNode(node));
        }
        for (int i = 0; i < count; ++i)
        {
            // Bones left parentless hang directly under the armature node.
            const int parentNode = parents[i] == -1 ? set.armature : set.joints[parents[i]];
            model.nodes[parentNode].children.push_back(set.joints[i]);
        }

        // Rest transforms in armature space, parents first.
        std::vector<TMatrix4> world(count);
        std::vector<bool> done(count, false);
        for (int i = 0; i < count; ++i)
        {
            // Collects bone i and its ancestors up to the first one already done or a root; e.g.
            // for 2 -> 1 -> 0 with none done the chain is [2, 1, 0], computed in reverse as 0, 1,
            // 2. Each bone is computed once, and TreeParents guarantees the walk ends.
            std::vector<int> chain;
            for (int b = i; b != -1 && !done[b]; b = parents[b])
            {
                chain.push_back(b);
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            {
                const int b = *it;
                world[b] = parents[b] == -1 ? ToMatrix(rest[b])
                                            : Multiply(world[parents[b]], ToMatrix(rest[b]));
                done[b] = true;
            }
        }

        // One inverse bind matrix per joint, 16 floats each, in joint order, the inverse of the
        // joint's rest transform in armature space.
        std::vector<float> inverseBinds;
        for (const TMatrix4& m : world)
        {
            for (double v : InverseAffine(m))
            {
                inverseBinds.push_back(static_cast<float>(v));
            }
        }
        tinygltf::Skin skin;
        skin.name = name;
        skin.joints = set.joints;
        // The armature node is the skin's common root.
        skin.skeleton = set.armature;
        skin.inverseBindMatrices = AddFloats(inverseBinds, TINYGLTF_TYPE_MAT4, 16, 0, false);
        model.skins.push_back(skin);

        // The bone mesh uses the skin just pushed, whose index is the last one.
        AddBoneMesh(name, world, static_cast<int>(model.skins.size() - 1));
        return set;
    }

    // An octahedron at every joint, skinned rigidly to it.
    void AddBoneMesh(const std::string& name, const std::vector<TMatrix4>& world, int skin)
    {
        // Bounds of the joint positions, read from matrix elements 12 to 14, where the translation
        // sits.
        double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
        for (std::size_t j = 0; j < world.size(); ++j)
        {
            for (int c = 0; c < 3; ++c)
            {
                low[c] = j == 0 ? world[j][12 + c] : std::min(low[c], world[j][12 + c]);
                high[c] = j == 0 ? world[j][12 + c] : std::max(high[c], world[j][12 + c]);
            }
        }
        const double extent = std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                        (high[1] - low[1]) * (high[1] - low[1]) +
                                        (high[2] - low[2]) * (high[2] - low[2]));
        // Marker radius is 3% of the bounding box's diagonal; e.g. joints from (0,0,0) to (0,2,0)
        // give 0.06. A single joint, or all joints at one point, gives 0.05.
        const double radius = extent > 0.0 ? extent * 0.03 : 0.05;
        std::vector<float> positions, normals, weights;
        std::vector<std::uint16_t> joints;
        std::vector<std::uint32_t> indices;
        for (std::size_t j = 0; j < world.size(); ++j)
        {
            // Index of this joint's first vertex; with 6 vertices per joint, joint 2 starts at 12.
            const auto base = static_cast<std::uint32_t>(positions.size() / 3);
            for (const auto& direction : kDirections)
            {
                for (int c = 0; c < 3; ++c)
                {
                    positions.push_back(
                        static_cast<float>(world[j][12 + c] + radius * direction[c]));
                    normals.push_back(direction[c]);
                }
                // Each vertex has joint j as its first influence with weight 1 and the other three
                // with weight 0, so it follows that joint rigidly.
                joints.insert(joints.end(), {static_cast<std::uint16_t>(j), 0, 0, 0});
                weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
            }
            for (const auto& face : kFaces)
            {
                indices.insert(indices.end(), {base + face[0], base + face[1], base + face[2]});
            }
        }
        // Positions are in armature space at the rest pose, where each joint's transform and its
        // inverse bind cancel, so the octahedra sit on the joints.
        tinygltf::Primitive primitive = Triangles(positions, normals, indices);
        tinygltf::Accessor jointAccessor;
        jointAccessor.bufferView = AddView(joints.data(), joints.size() * sizeof(std::uint16_t),
                                           TINYGLTF_TARGET_ARRAY_BUFFER);
        jointAccessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        jointAccessor.count = joints.size() / 4;
        jointAccessor.type = TINYGLTF_TYPE_VEC4;
        model.accessors.push_back(jointAccessor);
        // The joint indices are unsigned shorts, so they get their own accessor instead of going
        // through AddFloats.
        primitive.attributes["JOINTS_0"] = static_cast<int>(model.accessors.size() - 1);
        primitive.attributes["WEIGHTS_0"] =
            AddFloats(weights, TINYGLTF_TYPE_VEC4, 4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        tinygltf::Node node;
        node.name = name + "_bones";
        node.mesh = AddMesh(node.name, primitive);
        node.skin = skin;
        // The bone mesh node is a separate root, not a child of the armature.
        roots.push_back(AddNode(node));
    }

    // A small octahedron for nodes that have nothing else to show (scene nodes, animated
    // nodes), so that viewers draw them, and so that readers which refuse an asset without
    // meshes take it. One mesh, shared.
    int MarkerMesh()
    {
        // Built once and shared by every scene node and animated node.
        if (marker >= 0)
        {
            return marker;
        }
        std::vector<float> positions, normals;
        for (const auto& direction : kDirections)
        {
            for (float component : direction)
            {
                positions.push_back(kMarkerRadius * component);
                normals.push_back(component);
            }
        }
        std::vector<std::uint32_t> indices;
        for (const auto& face : kFaces)
        {
            indices.insert(indices.end(), {face[0], face[1], face[2]});
        }
        marker = AddMesh("marker", Triangles(positions, normals, indices));
        return marker;
    }

    // One sampler and channel per transform path of `keys`, into `animation`.
    void AddKeyChannels(tinygltf::Animation& animation, const std::vector<TAnimationKey>& keys,
                        int frameRate, int node, std::map<std::size_t, int>& timeAccessors,
                        const std::string& owner)
    {
        // One time accessor per key count is shared by every channel of this animation; e.g. at 30
        // frames per second, 4 keys give 0, 1/30, 2/30 and 0.1. The input gets min and max because
        // glTF requires them on a sampler's input.
        auto input = timeAccessors.find(keys.size());
        if (input == timeAccessors.end())
        {
            std::vector<float> times(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
            {
                times[i] = static_cast<float>(i) / static_cast<float>(frameRate);
            }
            input = timeAccessors
                        .emplace(keys.size(), AddFloats(times, TINYGLTF_TYPE_SCALAR, 1, 0, true))
                        .first;
        }
        bool zeroRotation = false;
        for (const TAnimationKey& key : keys)
        {
            const double lengthSquared = static_cast<double>(key.rotation.x) * key.rotation.x +
                                         static_cast<double>(key.rotation.y) * key.rotation.y +
                                         static_cast<double>(key.rotation.z) * key.rotation.z +
                                         static_cast<double>(key.rotation.w) * key.rotation.w;
            // !(x > 0) also holds for NaN, so a NaN length counts as zero; the check only warns,
            // and the keys are passed on unchanged.
            zeroRotation |= !(lengthSquared > 0.0);
        }
        if (zeroRotation)
        {
            Warn(owner + ": zero rotation quaternions exported as the identity");
        }
        const struct
        {
            const char* path;
            TGltfBuffer::EKeyPart part;
            int type;
        } channels[] = {{"translation", TGltfBuffer::EKeyPart::Translation, TINYGLTF_TYPE_VEC3},
                        {"rotation", TGltfBuffer::EKeyPart::Rotation, TINYGLTF_TYPE_VEC4},
                        {"scale", TGltfBuffer::EKeyPart::Scale, TINYGLTF_TYPE_VEC3}};
        // Each of the three paths gets its own output accessor and sampler, sharing the input.
        for (const auto& channel : channels)
        {
            // The floats are made from the keys when the buffer is written.
            const std::size_t size =
                keys.size() * static_cast<std::size_t>(TGltfBuffer::Components(channel.part)) *
                sizeof(float);
            tinygltf::Accessor accessor;
            accessor.bufferView = AddView(buffer.AddKeys(keys, channel.part), size, 0);
            accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
            accessor.count = keys.size();
            accessor.type = channel.type;
            model.accessors.push_back(accessor);
            tinygltf::AnimationSampler sampler;
            sampler.input = input->second;
            sampler.output = static_cast<int>(model.accessors.size() - 1);
            sampler.interpolation = "LINEAR";
            animation.samplers.push_back(sampler);
            tinygltf::AnimationChannel target;
            target.sampler = static_cast<int>(animation.samplers.size() - 1);
            target.target_node = node;
            target.target_path = channel.path;
            animation.channels.push_back(target);
        }
    }

    // An animation without channels is dropped with a warning; any node made for it stays.
    void AddAnimation(tinygltf::Animation animation, const TAnimation& source)
    {
        if (animation.channels.empty())
        {
            Warn(animation.name + ": no keys; no animation exported");
            return;
        }
        if (!source.GetTags().empty())
        {
            animation.extras = TagsExtras(source.GetTags());
        }
        model.animations.push_back(std::move(animation));
    }

    // Called before anything is added, so a bad frame rate leaves the model untouched.
    static int CheckedFrameRate(const TAnimation& animation, const std::string& name)
    {
        if (animation.GetFrameRate() <= 0)
        {
            throw TInterchangeError(name + ": frame rate " +
                                    std::to_string(animation.GetFrameRate()) + " is not positive");
        }
        return animation.GetFrameRate();
    }

    // Depth first: the parent's node index is taken before its children are added, and only the
    // top-level nodes go into roots. Every scene node carries the marker mesh, and its type,
    // index, properties and elements go into extras.
    int AddSceneNode(const Resource::TScene::TNodeElement& source)
    {
        tinygltf::Node node;
        node.name = System::ToNarrow(source.GetNodeName());
        SetNodeTransform(node, FromSrt(source.GetTransform()));
        tinygltf::Value::Object extras;
        extras["type"] = tinygltf::Value(System::ToNarrow(source.GetType()));
        extras["index"] = tinygltf::Value(source.GetIndex());
        if (!source.GetUserDefinedProperties().empty())
        {
            extras["userDefinedProperties"] =
                tinygltf::Value(System::ToNarrow(source.GetUserDefinedProperties()));
        }
        if (!source.GetElements().empty())
        {
            extras["elements"] = ElementsExtras(source.GetElements());
        }
        node.extras = tinygltf::Value(std::move(extras));
        node.mesh = MarkerMesh();
        const int index = AddNode(node);
        for (const Resource::TScene::TNodeElement* child : source.GetChildren())
        {
            const int childIndex = AddSceneNode(*child);
            model.nodes[index].children.push_back(childIndex);
        }
        return index;
    }

    // The asset as written, but for its buffer: asset header and the one default scene. Done
    // again after every later addition.
    const tinygltf::Model& Finished()
    {
        // The one scene is replaced at every call, so repeated writes agree and later additions
        // are included.
        model.asset.version = "2.0";
        model.asset.generator = "Quarvo qres";
        tinygltf::Scene scene;
        scene.name = sceneName.empty() ? "Scene" : sceneName;
        scene.nodes = roots;
        model.scenes.assign(1, scene);
        model.defaultScene = 0;
        return model;
    }
};

TGltfExporter::TGltfExporter(TWarningHandler warning) : m_Impl(new TImpl)
{
    m_Impl->warning = std::move(warning);
}

TGltfExporter::~TGltfExporter() = default;

void TGltfExporter::AddSkeleton(const Resource::TSkeleton& skeleton, const std::string& name)
{
    // Compared by address: a second call for the same skeleton is ignored, even with a different
    // name.
    if (m_Impl->skeletons.count(&skeleton) != 0)
    {
        return;
    }
    const std::vector<Resource::TSkeleton::TBone>& bones = skeleton.GetBones();
    const std::vector<Math::TSrtTransform>& posture = skeleton.GetPosture();
    std::vector<std::string> names;
    std::vector<int> parents;
    std::vector<TTrs> rest;
    for (std::size_t i = 0; i < bones.size(); ++i)
    {
        names.push_back(System::ToNarrow(bones[i].name));
        parents.push_back(bones[i].parentIndex);
        // Bones beyond the posture's length get a default TTrs.
        rest.push_back(i < posture.size() ? FromSrt(posture[i]) : TTrs());
    }
    m_Impl->skeletons.emplace(&skeleton, m_Impl->AddJoints(name, names, parents, rest));
}

void TGltfExporter::AddSkeletalAnimation(const Resource::TSkeletalAnimation& animation,
                                         const std::string& name,
                                         const Resource::TSkeleton* skeleton)
{
    const int frameRate = TImpl::CheckedFrameRate(animation, name);
    const std::vector<std::u16string>& boneNames = animation.GetBoneNames();
    const TJointSet* joints = nullptr;
    if (skeleton != nullptr)
    {
        // Makes the skeleton only if it was not already added, under this animation's name plus
        // "_skeleton".
        AddSkeleton(*skeleton, name + "_skeleton");
        joints = &m_Impl->skeletons.at(skeleton);
    }
    else
    {
        std::vector<std::string> names;
        names.reserve(boneNames.size());
        for (const std::u16string& bone : boneNames)
        {
            names.push_back(System::ToNarrow(bone));
        }
        // Without a skeleton, each call makes a new flat joint set, every bone a root with a
        // default rest transform.
        m_Impl->boneNameJoints.push_back(m_Impl->AddJoints(name + "_skeleton", names,
                                                           std::vector<int>(names.size(), -1),
                                                           std::vector<TTrs>(names.size())));
        joints = &m_Impl->boneNameJoints.back();
    }

    TTrs offset;
    offset.translation = {animation.GetOffsetTranslation().x, animation.GetOffsetTranslation().y,
                          animation.GetOffsetTranslation().z};
    const Math::Quaternion& q = animation.GetOffsetRotation();
    // The rotation is normalised and the scalar offset scale is used on all three axes.
    offset.rotation = Normalized({q.x, q.y, q.z, q.w});
    offset.scale = {animation.GetOffsetScale(), animation.GetOffsetScale(),
                    animation.GetOffsetScale()};
    // Taken again as a non-const reference, since joints points to const.
    TJointSet& set =
        skeleton != nullptr ? m_Impl->skeletons.at(skeleton) : m_Impl->boneNameJoints.back();
    // Only the first animation's offset is put on the armature node; a later different one only
    // warns, because every animation shares that node.
    if (!set.offsetSet)
    {
        set.offsetSet = true;
        set.offset = offset;
        SetNodeTransform(m_Impl->model.nodes[set.armature], offset);
    }
    else if (!SameTransform(set.offset, offset))
    {
        m_Impl->Warn(name + ": its offset transform differs from the one already on '" + set.name +
                     "'; the first is kept");
    }

    tinygltf::Animation out;
    out.name = name;
    std::map<std::size_t, int> timeAccessors;
    std::vector<bool> driven(joints->joints.size(), false);
    const auto& keyLists = animation.GetKeyLists();
    // Stops at the shorter of the bone name list and the key list list.
    for (std::size_t b = 0; b < boneNames.size() && b < keyLists.size(); ++b)
    {
        if (keyLists[b].empty())
        {
            continue;
        }
        const std::string bone = System::ToNarrow(boneNames[b]);
        // With duplicate bone names the first joint of that name is used.
        const auto found = std::find(joints->names.begin(), joints->names.end(), bone);
        if (found == joints->names.end())
        {
            m_Impl->Warn(std::string(name)
                             .append(": bone '")
                             .append(bone)
                             .append("' is not in skeleton '")
                             .append(joints->name)
                             .append("'; skipped"));
            continue;
        }
        const auto joint = static_cast<std::size_t>(found - joints->names.begin());
        // A second key list for the same joint is skipped, so each node gets at most one channel
        // per path.
        if (driven[joint])
        {
            m_Impl->Warn(std::string(name)
                             .append(": bone '")
                             .append(bone)
                             .append("' has keys twice; the first are kept"));
            continue;
        }
        driven[joint] = true;
        m_Impl->AddKeyChannels(out, keyLists[b], frameRate, joints->joints[joint], timeAccessors,
                               std::string(name).append(": bone '").append(bone).append("'"));
    }
    m_Impl->AddAnimation(std::move(out), animation);
}

void TGltfExporter::AddGeneralAnimation(const Resource::TGeneralAnimation& animation,
                                        const std::string& name)
{
    const int frameRate = TImpl::CheckedFrameRate(animation, name);
    tinygltf::Node node;
    node.name = name;
    // The animation is carried by a new root node with the marker mesh; with no keys the animation
    // is dropped but the node stays.
    node.mesh = m_Impl->MarkerMesh();
    const int index = m_Impl->AddNode(node);
    m_Impl->roots.push_back(index);
    m_Impl->NameScene(name);
    tinygltf::Animation out;
    out.name = name;
    std::map<std::size_t, int> timeAccessors;
    if (!animation.GetKeys().empty())
    {
        m_Impl->AddKeyChannels(out, animation.GetKeys(), frameRate, index, timeAccessors, name);
    }
    m_Impl->AddAnimation(std::move(out), animation);
}

void TGltfExporter::AddScene(const Resource::TScene& scene, const std::string& name)
{
    // The first AddScene replaces any name set earlier by NameScene; later scenes do not rename.
    if (!m_Impl->sceneNamedByScene)
    {
        m_Impl->sceneName = name;
        m_Impl->sceneNamedByScene = true;
    }
    for (const Resource::TScene::TNodeElement* node : scene.GetNodeElements())
    {
        m_Impl->roots.push_back(m_Impl->AddSceneNode(*node));
    }
}

void TGltfExporter::AddTerrain(const Resource::TTerrain& terrain, const std::string& name, int step)
{
    const Math::TSize size = terrain.GetSize();
    if (size.width < 2 || size.height < 2)
    {
        throw TInterchangeError(name + ": a terrain of " + std::to_string(size.width) + " x " +
                                std::to_string(size.height) + " vertices has no triangles");
    }
    if (step < 1)
    {
        throw TInterchangeError(name + ": terrain step " + std::to_string(step) +
                                " is not positive");
    }
    // Keeps every step-th index plus the last one; e.g. width 10 with step 4 keeps 0, 4, 8, 9, and
    // step 1 keeps all.
    const auto kept = [step](int count)
    {
        std::vector<int> list;
        for (int i = 0; i < count; i += step)
        {
            list.push_back(i);
        }
        if (list.back() != count - 1)
        {
            list.push_back(count - 1);
        }
        return list;
    };
    const std::vector<int> xs = kept(size.width);
    const std::vector<int> ys = kept(size.height);
    std::vector<float> positions, normals;
    for (int y : ys)
    {
        for (int x : xs)
        {
            const Math::Vec3 p = terrain.GetVertexPosition(Math::TPoint(x, y));
            Math::Vec3 n = terrain.GetVertexNormal(Math::TPoint(x, y));
            // A zero normal is replaced by +Y.
            if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
            {
                n = Math::Vec3(0.0f, 1.0f, 0.0f);
            }
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {n.x, n.y, n.z});
        }
    }
    // The grid's own triangulation: each cell cut along its diagonal from (x, y) to (x+1, y+1),
    // faces in the vertex order that gives upward normals.
    const auto columns = static_cast<std::uint32_t>(xs.size());
    std::vector<std::uint32_t> indices;
    for (std::uint32_t j = 0; j + 1 < ys.size(); ++j)
    {
        for (std::uint32_t i = 0; i + 1 < columns; ++i)
        {
            // With 4 columns, the cell at i = 1, j = 0 has v00 = 1, v10 = 2, v01 = 5 and v11 = 6.
            const std::uint32_t v00 = j * columns + i, v10 = v00 + 1;
            const std::uint32_t v01 = v00 + columns, v11 = v01 + 1;
            indices.insert(indices.end(), {v00, v11, v10, v00, v01, v11});
        }
    }
    tinygltf::Node node;
    node.name = name;
    node.mesh = m_Impl->AddMesh(name, m_Impl->Triangles(positions, normals, indices));
    m_Impl->roots.push_back(m_Impl->AddNode(node));
    m_Impl->NameScene(name);
}

namespace
{

// Little-endian whatever the host; only the low 32 bits are written, which WriteGlb's length check
// keeps in range.
void PutU32(std::uint64_t value, std::ostream& stream)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF),
                           static_cast<char>((value >> 24) & 0xFF)};
    stream.write(bytes, sizeof(bytes));
}

// The asset's JSON: tinygltf writes every object of the model but the buffer, which is
// appended here as the last member, its data URI left open when `uriFollows`.
std::string AssetJson(const tinygltf::Model& model, std::uint64_t bufferSize, bool uriFollows)
{
    std::ostringstream text;
    tinygltf::TinyGLTF writer;
    // Neither pretty-printed nor binary; the model holds no buffers, so tinygltf writes none.
    if (!writer.WriteGltfSceneToStream(&model, text, false, false))
    {
        throw TInterchangeError("the glTF asset could not be serialised");
    }
    // Without the line end that the writer puts after the text.
    std::string json = text.str();
    while (!json.empty() && std::isspace(static_cast<unsigned char>(json.back())) != 0)
    {
        json.pop_back();
    }
    // With an empty buffer there is no buffers member and the JSON is returned as written.
    if (bufferSize == 0)
    {
        return json;
    }
    if (json.empty() || json.back() != '}')
    {
        throw TInterchangeError("the glTF asset could not be serialised");
    }
    // The closing brace is removed and the buffers member appended; a comma is needed only when
    // the object had members, i.e. it is longer than "{".
    json.pop_back();
    json.append(json.size() > 1 ? ",\"buffers\":[{\"byteLength\":"
                                : "\"buffers\":[{\"byteLength\":")
        .append(std::to_string(bufferSize));
    // For a GLB the member is closed with "}]}"; for glTF the data URI is left open for WriteGltf
    // to stream the base64 into and close.
    json.append(uriFollows ? ",\"uri\":\"data:application/octet-stream;base64," : "}]}");
    return json;
}

// A GLB file: header, JSON chunk padded with blanks, binary chunk streamed from the buffer.
void WriteGlb(const tinygltf::Model& model, const TGltfBuffer& buffer, std::ostream& stream)
{
    std::string json = AssetJson(model, buffer.Size(), false);
    // Pads with spaces to a multiple of 4; e.g. 1001 bytes get 3 spaces.
    json.append((4 - json.size() % 4) % 4, ' ');
    // 12 bytes of header, 8 of JSON chunk header, the JSON, and when there is a buffer 8 bytes of
    // chunk header plus its bytes.
    const std::uint64_t length = 12 + 8 + json.size() + (buffer.Size() > 0 ? 8 + buffer.Size() : 0);
    if (length > std::numeric_limits<std::uint32_t>::max())
    {
        throw TInterchangeError("the glTF asset is larger than the 4 GiB a GLB file can hold");
    }
    stream.write("glTF", 4);
    // Container version 2, then the total length and the JSON chunk's length and type.
    PutU32(2, stream);
    PutU32(length, stream);
    PutU32(json.size(), stream);
    stream.write("JSON", 4);
    stream.write(json.data(), static_cast<std::streamsize>(json.size()));
    if (buffer.Size() > 0)
    {
        PutU32(buffer.Size(), stream);
        // Four bytes, the last a null character, as the binary chunk's type.
        stream.write("BIN\0", 4);
        buffer.Write([&stream](const char* bytes, std::size_t size)
                     { stream.write(bytes, static_cast<std::streamsize>(size)); });
    }
}

// A glTF JSON file with the buffer embedded as a base64 data URI.
void WriteGltf(const tinygltf::Model& model, const TGltfBuffer& buffer, std::ostream& stream)
{
    const std::string json = AssetJson(model, buffer.Size(), true);
    stream.write(json.data(), static_cast<std::streamsize>(json.size()));
    if (buffer.Size() > 0)
    {
        // The buffer is encoded while it is written, so no full base64 copy is held; Finish is
        // called before the closing characters are written.
        TBase64Writer base64([&stream](const char* text, std::size_t size)
                             { stream.write(text, static_cast<std::streamsize>(size)); });
        buffer.Write([&base64](const char* bytes, std::size_t size) { base64.Write(bytes, size); });
        base64.Finish();
        stream.write("\"}]}", 4);
    }
    // A line end after the JSON, which the GLB's JSON chunk does not get.
    stream.put('\n');
}

} // namespace

std::string TGltfExporter::ToGlb() const
{
    // A binary stream, as the GLB holds raw bytes.
    std::ostringstream stream(std::ios::binary);
    WriteGlb(m_Impl->Finished(), m_Impl->buffer, stream);
    return stream.str();
}

std::string TGltfExporter::ToGltf() const
{
    std::ostringstream stream;
    WriteGltf(m_Impl->Finished(), m_Impl->buffer, stream);
    return stream.str();
}

void TGltfExporter::Write(const std::string& path) const
{
    // The suffix test is case-sensitive: "a.glb" gives a GLB, "a.GLB" gives glTF JSON.
    const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    TFileOutput out(path);
    if (binary)
    {
        WriteGlb(m_Impl->Finished(), m_Impl->buffer, out.Stream());
    }
    else
    {
        WriteGltf(m_Impl->Finished(), m_Impl->buffer, out.Stream());
    }
    // Closed explicitly after the whole asset has been streamed.
    out.Close();
}

} // namespace Interchange
} // namespace Quarvo
