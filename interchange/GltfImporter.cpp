/*
 * Turns a glTF document into the engine's resource files, held in memory as named byte strings.
 * Skins become skeleton XML, animations become binary general or skeletal animations resampled at
 * a fixed frame rate, and scenes become scene XML. TConverter does one pass: it warns about
 * content it drops, then converts skins, animations and scenes in that order, and takes each
 * output name from a shared TNames. TGltfImporter wraps the pass for a path or for bytes, and
 * WriteFiles puts the results in a directory.
 */
#include <Quarvo/Interchange/GltfImporter.h>

#include "AnimationSampler.h"
#include "FileOutput.h"
#include "GltfDocument.h"
#include "MemoryAdvice.h"
#include "MemoryFileSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>
#include <utility>

namespace Quarvo
{
namespace Interchange
{

namespace
{

using Resource::TAnimationKey;
using Resource::TScene;
using System::TSharedPtr;

// Frames times bones above which an animation is refused instead of resampled.
constexpr std::uint64_t kMaxResampledKeys = std::uint64_t(1) << 25;

// Lowers each byte by itself, so only ASCII letters change; multi-byte UTF-8 sequences pass
// through as they are.
std::string Lower(std::string text)
{
    for (char& c : text)
    {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Any value that is not a string, absent keys included, gives an empty string, so callers can read
// optional extras without checking first.
std::string Narrow(const tinygltf::Value& value)
{
    return value.IsString() ? value.Get<std::string>() : std::string();
}

std::u16string Wide(const std::string& text)
{
    return System::ToWide(text);
}

// Output names: safe, and unique without regard to case (file identifiers ignore it).
class TNames
{
public:
    // Names compare in lower case with the extension included, so the same name with another
    // extension does not collide. For example, "Run" and then "run" with ".gan" give "Run.gan" and
    // then "run_2.gan", because "run.gan" is already taken in lower case.
    std::string Take(const std::string& name, const std::string& fallback,
                     const std::string& extension)
    {
        const std::string base = SafeFileName(name, fallback);
        std::string candidate = base + extension;
        // The loop stops at the first candidate whose lowered form is newly inserted, so the taken
        // set also records the name that is returned.
        for (int n = 2; !m_Taken.insert(Lower(candidate)).second; ++n)
        {
            candidate = base;
            candidate.append("_").append(std::to_string(n)).append(extension);
        }
        return candidate;
    }

private:
    // Lowered forms of every name handed out during one conversion.
    std::set<std::string> m_Taken;
};

// Holds references to the document, its model and the warning handler, so the document must
// outlive the converter. Convert moves the file list out, so it is meant to be called once.
class TConverter
{
public:
    TConverter(const TGltfDocument& document, const TWarningHandler& warning, int frameRate)
        : m_Document(document), m_Model(document.Model()), m_Warning(warning),
          m_FrameRate(frameRate)
    {
        // A node that is a joint of several skins gets one entry per skin; that is why the map is
        // a multimap.
        for (std::size_t s = 0; s < m_Model.skins.size(); ++s)
        {
            for (int joint : m_Model.skins[s].joints)
            {
                m_SkinOfJoint.emplace(joint, static_cast<int>(s));
            }
        }
    }

    std::vector<TImportedFile> Convert()
    {
        // Skins come first, so their names are taken before any animation or scene can claim the
        // same base name.
        WarnIgnoredContent();
        for (std::size_t s = 0; s < m_Model.skins.size(); ++s)
        {
            ConvertSkin(static_cast<int>(s));
        }
        for (std::size_t a = 0; a < m_Model.animations.size(); ++a)
        {
            ConvertAnimation(static_cast<int>(a));
        }
        for (std::size_t s = 0; s < m_Model.scenes.size(); ++s)
        {
            ConvertScene(static_cast<int>(s));
        }
        return std::move(m_Files);
    }

private:
    // Every warning is prefixed with the document's path; with no handler set, warnings are
    // dropped.
    void Warn(const std::string& text) const
    {
        if (m_Warning)
        {
            m_Warning(m_Document.Path() + ": " + text);
        }
    }

    std::string NodeName(int node) const
    {
        const std::string& name = m_Model.nodes[node].name;
        // Unnamed nodes are called by their index, for example "node7", so warnings and bone names
        // are never empty.
        return name.empty() ? "node" + std::to_string(node) : name;
    }

    void WarnIgnoredContent() const
    {
        // One flag gathers every kind of morph data, so a single warning covers meshes, primitives
        // and animation channels alike.
        bool morph = false;
        for (const tinygltf::Mesh& mesh : m_Model.meshes)
        {
            morph = morph || !mesh.weights.empty();
            for (const tinygltf::Primitive& primitive : mesh.primitives)
            {
                morph = morph || !primitive.targets.empty();
            }
        }
        for (const tinygltf::Animation& animation : m_Model.animations)
        {
            for (const tinygltf::AnimationChannel& channel : animation.channels)
            {
                morph = morph || channel.target_path == "weights";
            }
        }
        if (morph)
        {
            Warn("morph targets and their weights are ignored");
        }
        if (!m_Model.materials.empty())
        {
            Warn("materials are ignored");
        }
    }

    // Mean of a scale; a warning when the scale is not uniform.
    float UniformScale(const std::array<double, 3>& scale, const std::string& what) const
    {
        // The tolerance is relative once the mean passes 1. A mean of 100 allows components to
        // differ from it by 0.001, while any mean below 1 allows 0.00001.
        const double mean = (scale[0] + scale[1] + scale[2]) / 3.0;
        const double tolerance = 1e-5 * std::max(1.0, std::fabs(mean));
        if (std::fabs(scale[0] - mean) > tolerance || std::fabs(scale[1] - mean) > tolerance ||
            std::fabs(scale[2] - mean) > tolerance)
        {
            Warn(what + ": non-uniform scale (" + std::to_string(scale[0]) + ", " +
                 std::to_string(scale[1]) + ", " + std::to_string(scale[2]) +
                 ") written as its mean " + std::to_string(mean));
        }
        return static_cast<float>(mean);
    }

    // The nearest ancestor of `node` that is a joint of `skin`, or -1.
    int ParentJoint(int node, int skin) const
    {
        // Walks up the parent links until the root (-1); nodes that are not joints of this skin
        // are passed over.
        for (int p = m_Document.Parents()[node]; p != -1; p = m_Document.Parents()[p])
        {
            const auto found = m_SkinOfJoint.find(p);
            // Being a joint of some other skin is not enough: the node must be listed among this
            // skin's joints.
            if (found != m_SkinOfJoint.end() && IsJointOf(p, skin))
            {
                return p;
            }
        }
        return -1;
    }

    bool IsJointOf(int node, int skin) const
    {
        const std::vector<int>& joints = m_Model.skins[skin].joints;
        return std::find(joints.begin(), joints.end(), node) != joints.end();
    }

    // A joint's rest transform relative to its parent joint (nodes between them included).
    TMatrix4 RestBelowParentJoint(int joint, int parentJoint) const
    {
        // Starts from the joint's own local matrix and multiplies each intermediate ancestor on
        // the left, so the result maps joint space into the parent joint's space.
        TMatrix4 m = ToMatrix(m_Document.LocalTransform(joint));
        for (int p = m_Document.Parents()[joint]; p != -1 && p != parentJoint;
             p = m_Document.Parents()[p])
        {
            // A root joint keeps only its own local transform; the nodes above it are carried by
            // the animation's offset instead.
            if (parentJoint == -1)
            {
                break;
            }
            m = Multiply(ToMatrix(m_Document.LocalTransform(p)), m);
        }
        return m;
    }

    void ConvertSkin(int s)
    {
        const tinygltf::Skin& skin = m_Model.skins[s];
        std::vector<Resource::TSkeleton::TBone> bones;
        std::vector<Math::TSrtTransform> posture;
        for (int joint : skin.joints)
        {
            Resource::TSkeleton::TBone bone;
            bone.name = BoneName(joint);
            const int parent = ParentJoint(joint, s);
            // A parent index is the parent's position in this skin's joint list, so bones and
            // posture line up with skin.joints entry by entry.
            bone.parentIndex =
                parent == -1
                    ? -1
                    : static_cast<int>(std::find(skin.joints.begin(), skin.joints.end(), parent) -
                                       skin.joints.begin());
            bones.push_back(bone);
            const TTrs rest = Decompose(RestBelowParentJoint(joint, parent));
            // UniformScale warns about non-uniform rest scale, and the check that follows warns
            // again when the uniform value is not 1, because the posture is written with a scale
            // of 1.
            const float scale = UniformScale(rest.scale, "joint '" + NodeName(joint) + "'");
            if (std::fabs(scale - 1.0f) > 1e-5f)
            {
                Warn("joint '" + NodeName(joint) +
                     "': its rest scale is dropped (skeletons carry none)");
            }
            // The scale argument is 1, so the rest scale is dropped from the posture.
            posture.push_back(ToSrt(rest, 1.0f));
        }
        m_Files.push_back({m_Names.Take(skin.name, "skin" + std::to_string(s), ".skl.xml"),
                           WriteSkeletonXml(bones, posture)});
    }

    // A null sampler means that part of the node's transform keeps its rest value on every frame.
    struct TTrack
    {
        const TAnimationSampler* translation = nullptr;
        const TAnimationSampler* rotation = nullptr;
        const TAnimationSampler* scale = nullptr;
    };

    // Calls `use(f, value)` for every frame f of `times` with the value of `sampler` there:
    // the key's floats when the key lies on the frame, else the evaluation's doubles.
    template <class TUse>
    void ForEachFrame(const TAnimationSampler& sampler, const std::vector<double>& times,
                      const TUse& use) const
    {
        // The leading frames on keys, found once per list of key times.
        const auto known = m_FramesOnKeys.find({sampler.Times().data, times.size()});
        // The cache is keyed by the address of the key times and the frame count, so samplers that
        // share the same time data and resample to the same frames compute this only once.
        const std::size_t onKeys =
            known != m_FramesOnKeys.end()
                ? known->second
                : m_FramesOnKeys
                      .emplace(std::make_pair(sampler.Times().data, times.size()),
                               sampler.FramesOnKeys(times))
                      .first->second;
        for (std::size_t f = 0; f < onKeys; ++f)
        {
            // The leading onKeys frames line up with keys 0 to onKeys-1 one for one, so key f is
            // used as it is.
            use(f, sampler.KeyValue(f));
        }
        double evaluated[4] = {0.0, 0.0, 0.0, 0.0};
        // The search cursor starts at the last key already matched, so later lookups carry on from
        // there instead of from the start.
        std::size_t cursor = onKeys > 0 ? onKeys - 1 : 0;
        for (std::size_t f = onKeys; f < times.size(); ++f)
        {
            const float* key = sampler.KeyOnFrame(f, times[f], cursor);
            if (key != nullptr)
            {
                use(f, key);
            }
            else
            {
                sampler.Evaluate(times[f], evaluated, cursor);
                // Floats from keys and doubles from evaluation both reach `use`, which is why
                // every callback here is generic over the element type.
                use(f, static_cast<const double*>(evaluated));
            }
        }
    }

    // Keys of one node at `times`, the frames: its channels where it has them, its rest
    // transform elsewhere. One pass per part of the keys, each a short loop.
    std::vector<TAnimationKey> Resample(int node, const TTrack& track,
                                        const std::vector<double>& times) const
    {
        const TTrs rest = m_Document.LocalTransform(node);
        std::vector<TAnimationKey> keys(times.size());
        // Converting through double first lets one lambda take both float keys and double values.
        const auto putTranslation = [&keys](std::size_t f, const auto* t)
        {
            keys[f].translation = Math::Vec3(static_cast<float>(static_cast<double>(t[0])),
                                             static_cast<float>(static_cast<double>(t[1])),
                                             static_cast<float>(static_cast<double>(t[2])));
        };
        if (track.translation != nullptr)
        {
            ForEachFrame(*track.translation, times, putTranslation);
        }
        else
        {
            for (std::size_t f = 0; f < times.size(); ++f)
            {
                putTranslation(f, rest.translation.data());
            }
        }

        // Rotations are stored x, y, z, w in that order, as glTF orders quaternion components.
        const auto putRotation = [&keys](std::size_t f, const std::array<double, 4>& q)
        {
            keys[f].rotation = Math::Quaternion(static_cast<float>(q[0]), static_cast<float>(q[1]),
                                                static_cast<float>(q[2]), static_cast<float>(q[3]));
        };
        if (track.rotation != nullptr)
        {
            // Every sampled or interpolated rotation is normalized before it is narrowed to float,
            // so the stored quaternions have unit length to within float rounding.
            ForEachFrame(
                *track.rotation, times,
                [&putRotation](std::size_t f, const auto* q)
                {
                    putRotation(f,
                                Normalized({static_cast<double>(q[0]), static_cast<double>(q[1]),
                                            static_cast<double>(q[2]), static_cast<double>(q[3])}));
                });
        }
        else
        {
            for (std::size_t f = 0; f < keys.size(); ++f)
            {
                putRotation(f, rest.rotation);
            }
        }

        // Warns once per call, that is once per node and animation, at the first frame whose scale
        // is not uniform.
        bool warned = false;
        const auto putMeanScale = [&](std::size_t f, const double scale[3])
        {
            const double mean = (scale[0] + scale[1] + scale[2]) / 3.0;
            const double tolerance = 1e-5 * std::max(1.0, std::fabs(mean));
            if (!warned &&
                (std::fabs(scale[0] - mean) > tolerance || std::fabs(scale[1] - mean) > tolerance ||
                 std::fabs(scale[2] - mean) > tolerance))
            {
                warned = true;
                Warn("node '" + NodeName(node) + "' at " + std::to_string(times[f]) +
                     " s: non-uniform scale written as its mean (first of its kind)");
            }
            keys[f].scale = static_cast<float>(mean);
        };
        const auto putScale = [&](std::size_t f, const auto* value)
        {
            // Only float keys take the shortcut. Evaluated doubles and the rest scale (doubles
            // too) always go through the mean.
            if constexpr (std::is_same_v<decltype(value), const float*>)
            {
                // Three equal floats: their mean is the float itself (three times it is exact
                // in a double, and so is its third), and it is uniform.
                if (value[0] == value[1] && value[1] == value[2])
                {
                    keys[f].scale = value[0];
                    return;
                }
            }
            const double scale[3] = {static_cast<double>(value[0]), static_cast<double>(value[1]),
                                     static_cast<double>(value[2])};
            putMeanScale(f, scale);
        };
        if (track.scale != nullptr)
        {
            // A scale key such as (2, 2, 2) is stored as exactly 2; a key such as (1, 2, 3) is
            // stored as 2 with a warning.
            ForEachFrame(*track.scale, times, putScale);
        }
        else
        {
            for (std::size_t f = 0; f < keys.size(); ++f)
            {
                // The rest scale is checked like a key, so a non-uniform rest scale also warns,
                // with the time of frame 0.
                putScale(f, rest.scale.data());
            }
        }
        return keys;
    }

    // The time of every frame up to `frames`.
    std::vector<double> FrameTimes(std::size_t frames) const
    {
        std::vector<double> times(frames);
        for (std::size_t f = 0; f < frames; ++f)
        {
            // Frame f falls at f divided by the frame rate; at 30 fps, frame 15 is at 0.5 s. The
            // constructor's positive-rate check keeps this division valid.
            times[f] = static_cast<double>(f) / m_FrameRate;
        }
        return times;
    }

    Resource::TAnimation::TTagTable Tags(const tinygltf::Animation& animation,
                                         const std::string& pointer) const
    {
        Resource::TAnimation::TTagTable tags;
        // Missing extras or a missing "tags" key give an empty table with no warning; only a
        // "tags" value that is not an object warns.
        if (!animation.extras.IsObject() || !animation.extras.Has("tags"))
        {
            return tags;
        }
        const tinygltf::Value& table = animation.extras.Get("tags");
        if (!table.IsObject())
        {
            Warn(pointer + "/extras/tags: not an object; ignored");
            return tags;
        }
        for (const std::string& name : table.Keys())
        {
            const tinygltf::Value& times = table.Get(name);
            // Every tag name gets an entry, even when its value is not an array; then its list
            // stays empty.
            std::vector<float>& list = tags[Wide(name)];
            for (std::size_t i = 0; times.IsArray() && i < times.ArrayLen(); ++i)
            {
                // Entries that are not numbers are skipped without a warning.
                if (times.Get(static_cast<int>(i)).IsNumber())
                {
                    list.push_back(
                        static_cast<float>(times.Get(static_cast<int>(i)).GetNumberAsDouble()));
                }
            }
        }
        return tags;
    }

    void ConvertAnimation(int a)
    {
        const tinygltf::Animation& animation = m_Model.animations[a];
        const std::string pointer = "/animations/" + std::to_string(a);
        std::map<int, TTrack> tracks;
        double end = 0.0;
        for (std::size_t c = 0; c < animation.channels.size(); ++c)
        {
            const tinygltf::AnimationChannel& channel = animation.channels[c];
            // Channels with no target node and morph-weight channels are dropped here;
            // WarnIgnoredContent has already warned about the latter.
            if (channel.target_node == -1 || channel.target_path == "weights")
            {
                continue;
            }
            const int index = channel.sampler;
            const std::string samplerPointer = pointer + "/samplers/" + std::to_string(index);
            const int components = channel.target_path == "rotation" ? 4 : 3;
            // Each channel reads its sampler again, even when several channels share one. The
            // deque keeps earlier samplers where they are when it grows, so the pointers stored in
            // tracks stay valid.
            m_Samplers.push_back(TAnimationSampler::Read(m_Document, animation.samplers[index],
                                                         components, samplerPointer, m_Times));
            const TAnimationSampler* sampler = &m_Samplers.back();
            end = std::max(end, sampler->EndTime());
            // A later channel on the same node and path replaces the earlier one's sampler.
            TTrack& track = tracks[channel.target_node];
            (channel.target_path == "translation" ? track.translation
             : channel.target_path == "rotation"  ? track.rotation
                                                  : track.scale) = sampler;
        }
        const std::string fallback = "animation" + std::to_string(a);
        if (tracks.empty())
        {
            Warn(pointer + ": drives no node; not imported");
            return;
        }

        // The skin whose joints the animation drives most.
        std::map<int, int> driven;
        // Each driven node adds one to the count of the skin it is found under in the joint map;
        // nodes outside every skin add nothing.
        for (const auto& [node, track] : tracks)
        {
            const auto found = m_SkinOfJoint.find(node);
            if (found != m_SkinOfJoint.end())
            {
                ++driven[found->second];
            }
        }
        int skin = -1;
        for (const auto& [s, count] : driven)
        {
            // On a tie, the skin with the lower index stays chosen, because the map runs in index
            // order and only a strictly greater count replaces it.
            if (skin == -1 || count > driven[skin])
            {
                skin = s;
            }
        }

        // Frames run from time 0 to the end rounded to the nearest frame, both included: 2.0 s at
        // 30 fps gives 61 frames.
        const double frames = std::floor(end * m_FrameRate + 0.5) + 1.0;
        const std::size_t tracksOut = skin == -1 ? 1 : m_Model.skins[skin].joints.size();
        // The check uses doubles and comes before any allocation. A skin of 100 joints at 30 fps
        // is refused once its frame count times 100 passes 2^25 keys, at about 3 hours 6 minutes.
        if (frames * static_cast<double>(tracksOut) > static_cast<double>(kMaxResampledKeys))
        {
            Fail(pointer, "lasts " + std::to_string(end) + " s, too long to resample at " +
                              std::to_string(m_FrameRate) + " fps");
        }
        const auto frameCount = static_cast<std::size_t>(frames);
        const Resource::TAnimation::TTagTable tags = Tags(animation, pointer);

        // Without a skin, only an animation of exactly one node can be written, as a general
        // animation of that node's transform.
        if (skin == -1)
        {
            if (tracks.size() != 1)
            {
                Warn(pointer + ": drives " + std::to_string(tracks.size()) +
                     " nodes outside any skin; not imported");
                return;
            }
            const int node = tracks.begin()->first;
            const TTrack& track = tracks.begin()->second;
            TSharedPtr<Resource::GeneralAnimationLoader::TBinaryGeneralAnimationLoader> writer(
                new Resource::GeneralAnimationLoader::TBinaryGeneralAnimationLoader());
            writer->SetFrameRate(m_FrameRate);
            std::string bytes;
            bytes.reserve(frameCount * sizeof(TAnimationKey) + 1024);
            TStringOutput sink(bytes);
            std::ostream out(&sink);
            // Guarded turns any writer exception into a document failure that names this
            // animation.
            Guarded(
                pointer, [&]
                { writer->SaveStream(out, Resample(node, track, FrameTimes(frameCount)), tags); });
            m_Files.push_back({m_Names.Take(animation.name, fallback, ".gan"), std::move(bytes)});
            return;
        }

        const std::vector<int>& joints = m_Model.skins[skin].joints;
        for (const auto& [node, track] : tracks)
        {
            // Channels on nodes that are not joints of the chosen skin are only warned about;
            // nothing below reads their tracks.
            if (!IsJointOf(node, skin))
            {
                Warn(pointer + ": node '" + NodeName(node) + "' is not a joint of skin " +
                     std::to_string(skin) + "; its channels are ignored");
            }
        }
        std::vector<std::u16string> names;
        std::vector<std::vector<TAnimationKey>> keys;
        // Joints with no channels use this all-null track, so Resample gives them their rest
        // transform on every frame.
        static const TTrack kRest;
        const std::vector<double> times = FrameTimes(frameCount);
        // One bone name and one key list per joint, in joint order, so names[i] and keys[i] belong
        // to the same joint.
        for (int joint : joints)
        {
            names.push_back(BoneName(joint));
            const auto found = tracks.find(joint);
            keys.push_back(Resample(joint, found != tracks.end() ? found->second : kRest, times));
        }
        // The offset: the node that holds every root joint, if there is one.
        TTrs offset;
        std::set<int> holders;
        // Collects the parent node of every root joint; -1 stands for a root joint that is a scene
        // root itself.
        for (int joint : joints)
        {
            if (ParentJoint(joint, skin) == -1)
            {
                holders.insert(m_Document.Parents()[joint]);
            }
        }
        // The offset is taken only when all root joints share one real parent node; otherwise it
        // stays at its default.
        if (holders.size() == 1 && *holders.begin() != -1)
        {
            offset = m_Document.LocalTransform(*holders.begin());
        }
        TSharedPtr<Resource::SkeletalAnimationLoader::TBinarySkeletalAnimationLoader> writer(
            new Resource::SkeletalAnimationLoader::TBinarySkeletalAnimationLoader());
        writer->SetFrameRate(m_FrameRate);
        writer->SetLocalTranslation(Math::Vec3(static_cast<float>(offset.translation[0]),
                                               static_cast<float>(offset.translation[1]),
                                               static_cast<float>(offset.translation[2])));
        writer->SetLocalRotation(Math::Quaternion(
            static_cast<float>(offset.rotation[0]), static_cast<float>(offset.rotation[1]),
            static_cast<float>(offset.rotation[2]), static_cast<float>(offset.rotation[3])));
        writer->SetLocalScale(UniformScale(offset.scale, pointer + ": the skin's root node"));
        std::string bytes;
        // Reserves room for every joint's keys plus a margin per joint, so the writer seldom has
        // to grow the buffer; the whole reservation is then given to AdviseHugePages.
        bytes.reserve(joints.size() * (frameCount * sizeof(TAnimationKey) + 528) + 1024);
        AdviseHugePages(bytes.data(), bytes.capacity());
        TStringOutput sink(bytes);
        std::ostream out(&sink);
        Guarded(pointer, [&] { writer->SaveStream(out, names, keys, tags); });
        m_Files.push_back({m_Names.Take(animation.name, fallback, ".san"), std::move(bytes)});
    }

    // Leaves by way of the document's failure, so no conversion step after a call runs.
    [[noreturn]] void Fail(const std::string& pointer, const std::string& cause) const
    {
        m_Document.Fail(pointer, cause);
    }

    // Runs a writer of the resource library; its errors name the glTF value being written.
    template <class TAction>
    void Guarded(const std::string& pointer, const TAction& action) const
    {
        // Only std::exception and types derived from it are caught; anything else leaves as it is.
        try
        {
            action();
        }
        catch (const std::exception& e)
        {
            Fail(pointer, e.what());
        }
    }

    // A bone name as the animation format holds it: at most 255 UTF-16 code units.
    std::u16string BoneName(int node) const
    {
        // The limit counts UTF-16 code units of the converted name, not bytes of the UTF-8 node
        // name.
        std::u16string name = Wide(NodeName(node));
        const std::size_t limit =
            Resource::SkeletalAnimationLoader::TBinarySkeletalAnimationLoader::MaxBoneNameLength;
        if (name.size() > limit)
        {
            Warn("joint '" + NodeName(node) + "': name cut to " + std::to_string(limit) +
                 " characters");
            name.resize(limit);
        }
        return name;
    }

    // Reads a JSON array of objects with "name", "value", "attributes" and "elements", depth
    // first, and adds them in order below `parent`.
    static void AddElements(TScene::TElement& parent, const tinygltf::Value& list)
    {
        for (std::size_t i = 0; list.IsArray() && i < list.ArrayLen(); ++i)
        {
            const tinygltf::Value& item = list.Get(static_cast<int>(i));
            // Items that are not objects, or that have no string name, are skipped along with
            // everything nested under them.
            if (!item.IsObject() || !item.Get("name").IsString())
            {
                continue;
            }
            auto* element = new TScene::TElement(Wide(Narrow(item.Get("name"))),
                                                 Wide(Narrow(item.Get("value"))));
            parent.AddElement(element);
            const tinygltf::Value& attributes = item.Get("attributes");
            for (std::size_t k = 0; attributes.IsArray() && k < attributes.ArrayLen(); ++k)
            {
                const tinygltf::Value& pair = attributes.Get(static_cast<int>(k));
                // An attribute must be a two-element array of name and value; a part that is not a
                // string becomes an empty string.
                if (pair.IsArray() && pair.ArrayLen() == 2)
                {
                    element->AddAttribute(new TScene::TAttribute(Wide(Narrow(pair.Get(0))),
                                                                 Wide(Narrow(pair.Get(1)))));
                }
            }
            // Nested elements are read by the same rule, so the tree of elements can be any depth.
            AddElements(*element, item.Get("elements"));
        }
    }

    // A string "type" in the node's extras wins. Otherwise a skin comes first, then a mesh, then a
    // camera, so a skinned mesh is "SkinnedMesh" and not "Mesh".
    std::string NodeType(int node) const
    {
        const tinygltf::Node& source = m_Model.nodes[node];
        if (source.extras.IsObject() && source.extras.Get("type").IsString())
        {
            return source.extras.Get("type").Get<std::string>();
        }
        if (source.skin != -1)
        {
            return "SkinnedMesh";
        }
        if (source.mesh != -1)
        {
            return "Mesh";
        }
        if (source.camera != -1)
        {
            return "Camera";
        }
        return "Node";
    }

    TScene::TNodeElement* SceneNode(int node, int& index) const
    {
        auto* element = new TScene::TNodeElement();
        const tinygltf::Node& source = m_Model.nodes[node];
        // The index is shared across the whole scene and goes up in depth-first order of creation:
        // root first, then each child's subtree in turn.
        element->SetIndex(index++);
        element->SetNodeName(Wide(source.name));
        element->SetType(Wide(NodeType(node)));
        const TTrs trs = m_Document.LocalTransform(node);
        // The transform is written with its mean scale, with a warning when the node's scale is
        // not uniform.
        element->SetTransform(ToSrt(trs, UniformScale(trs.scale, "node '" + NodeName(node) + "'")));
        if (source.extras.IsObject())
        {
            element->SetUserDefinedProperties(
                Wide(Narrow(source.extras.Get("userDefinedProperties"))));
            AddElements(*element, source.extras.Get("elements"));
        }
        for (int child : source.children)
        {
            // A child that is a joint of any skin is left out together with its whole subtree,
            // since joints are written as skeletons.
            if (m_SkinOfJoint.count(child) == 0)
            {
                element->GetChildren().push_back(SceneNode(child, index));
            }
        }
        return element;
    }

    void ConvertScene(int s)
    {
        const tinygltf::Scene& scene = m_Model.scenes[s];
        std::vector<TScene::TNodeElement*> roots;
        int index = 0;
        // Scene roots that are joints are left out the same way as child joints.
        for (int node : scene.nodes)
        {
            if (m_SkinOfJoint.count(node) == 0)
            {
                roots.push_back(SceneNode(node, index));
            }
        }
        // The name is taken before saving because the scene is saved under it as a file
        // identifier.
        const std::string name = m_Names.Take(scene.name, "scene" + std::to_string(s), ".scn.xml");
        // The scene is saved into an in-memory file system, and its bytes are then read back by
        // name.
        TSharedPtr<TMemoryFileSystem> files(new TMemoryFileSystem());
        TSharedPtr<Resource::TSceneManager> manager(new Resource::TSceneManager(files));
        TSharedPtr<TScene> out(new TScene());
        out->SetNodeElements(roots);
        Guarded("/scenes/" + std::to_string(s),
                [&] { out->Save(manager.Get(), Resource::TFileID(name)); });
        m_Files.push_back({name, files->Contents(name)});
        // Removing the resource keeps the scene from staying registered in the manager after its
        // bytes are copied.
        manager->RemoveResource(Resource::TFileID(name));
    }

    const TGltfDocument& m_Document;
    const tinygltf::Model& m_Model;
    const TWarningHandler& m_Warning;
    int m_FrameRate;
    // Joint node to the index of a skin that lists it; one entry per skin the node is a joint of.
    std::multimap<int, int> m_SkinOfJoint;
    // A deque, because the tracks hold pointers to its elements, and appending to a deque keeps
    // those references valid.
    std::deque<TAnimationSampler> m_Samplers;
    // Handed to every sampler read, so all samplers of the document read their key times through
    // one shared value.
    TAnimationSampler::TTimes m_Times;
    // By key times and frame count: how many leading frames lie on keys.
    mutable std::map<std::pair<const float*, std::size_t>, std::size_t> m_FramesOnKeys;
    // Every output name goes through this one instance, so no two files of one import differ only
    // in case.
    TNames m_Names;
    std::vector<TImportedFile> m_Files;
};

} // namespace

// A frame rate of zero or below is refused here, because frame times divide by it and frame counts
// multiply by it.
TGltfImporter::TGltfImporter(TWarningHandler warning, int frameRate)
    : m_Warning(std::move(warning)), m_FrameRate(frameRate)
{
    if (frameRate <= 0)
    {
        throw TInterchangeError("the import frame rate " + std::to_string(frameRate) +
                                " is not positive");
    }
}

std::vector<TImportedFile> TGltfImporter::Import(const std::string& path) const
{
    // The document lives on the stack for the whole call, which the converter's references need.
    const TGltfDocument document(path);
    TConverter converter(document, m_Warning, m_FrameRate);
    return converter.Convert();
}

std::vector<TImportedFile> TGltfImporter::ImportBytes(const std::string& bytes,
                                                      const std::string& name) const
{
    // The name stands in for a path in messages and warnings; the document is read from the bytes.
    const TGltfDocument document(name, bytes);
    TConverter converter(document, m_Warning, m_FrameRate);
    return converter.Convert();
}

void TGltfImporter::WriteFiles(const std::string& directory,
                               const std::vector<TImportedFile>& files, bool force)
{
    namespace fs = std::filesystem;
    // The error code form of these calls keeps them from throwing, so failures turn into the
    // messages below.
    std::error_code error;
    fs::create_directories(directory, error);
    if (error)
    {
        throw TInterchangeError(directory + ": cannot be created (" + error.message() + ")");
    }
    if (!force)
    {
        std::string existing;
        for (const TImportedFile& file : files)
        {
            // When the check itself fails, exists returns false, and the file counts as absent.
            if (fs::exists(fs::path(directory) / file.name, error))
            {
                existing += (existing.empty() ? "" : ", ") + file.name;
            }
        }
        // Every name is checked before anything is written, so a single clash leaves the directory
        // untouched.
        if (!existing.empty())
        {
            throw TInterchangeError(directory + ": " + existing +
                                    " exist(s) already; nothing written (use --force to "
                                    "replace)");
        }
    }
    for (const TImportedFile& file : files)
    {
        // Files are written in list order; a failure partway leaves the earlier files in place.
        TFileOutput out((fs::path(directory) / file.name).string());
        out.Stream().write(file.contents.data(),
                           static_cast<std::streamsize>(file.contents.size()));
        out.Close();
    }
}

} // namespace Interchange
} // namespace Quarvo
