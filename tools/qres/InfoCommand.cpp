/*
 * Implements the info subcommand, which loads each named resource file through the manager of its
 * resource kind and describes it as indented text or as one JSON document. RunInfo drives the
 * loop: per path it opens a JSON record if asked, calls DescribeFile and turns any exception into
 * a reported error and a failing exit code. DescribeFile locates the file, picks its kind, holds a
 * load lock and hands the resource to the describer for that kind. Each describer takes an
 * optional JSON writer and writes text to the stream only when that writer is null. Tree-shaped
 * data (bones, scene nodes, user elements) is walked with explicit stacks rather than recursion.
 */
#include "InfoCommand.h"

#include "Commands.h"
#include "FileLocation.h"
#include "JsonWriter.h"
#include "Messages.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Quarvo
{
namespace Qres
{

namespace
{

using Resource::TScene;
using System::ToNarrow;
using System::TSharedPtr;

// Deep trees stay readable, and the output linear in their size, when indentation stops here.
constexpr std::size_t kMaxIndent = 32;

// Two spaces per level, capped at kMaxIndent levels: depth 3 gives 6 spaces, while depth 40 gives
// 64, the same as depth 32.
std::string Indent(std::size_t depth)
{
    return std::string(2 * std::min(depth, kMaxIndent), ' ');
}

// Uses the stream's default formatting, so components print with at most six significant digits,
// e.g. (1, 0.5, 2).
std::string FormatVec3(const Math::Vec3& v)
{
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

// Non-finite components become null, because Number writes null for them.
void JsonVec3(TJsonWriter& json, const Math::Vec3& v)
{
    json.BeginArray().Number(v.x).Number(v.y).Number(v.z).EndArray();
}

// Holds a load lock for as long as a file is being described.
class TLoadLock
{
public:
    // LoadLock runs on construction and LoadUnlock on destruction, so the lock is released on
    // every exit path, including an exception thrown while describing.
    explicit TLoadLock(const TSharedPtr<Resource::TResource>& resource) : m_Resource(resource)
    {
        m_Resource->LoadLock();
    }
    ~TLoadLock() { m_Resource->LoadUnlock(); }
    TLoadLock(const TLoadLock&) = delete;
    TLoadLock& operator=(const TLoadLock&) = delete;

private:
    // Holding the shared pointer keeps the resource alive until the unlock in the destructor.
    TSharedPtr<Resource::TResource> m_Resource;
};

// Bones in tree order: each root (a bone whose parent index names no other bone) followed by
// its descendants, depth first. Bones caught in a parent cycle come last, as roots.
std::vector<std::pair<std::size_t, std::size_t>>
BoneTreeOrder(const std::vector<Resource::TSkeleton::TBone>& bones)
{
    const std::size_t count = bones.size();
    std::vector<std::vector<std::size_t>> children(count);
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::int32_t parent = bones[i].parentIndex;
        // A negative, out-of-range or self-referencing parent makes the bone a root. For example,
        // with 4 bones and parents {-1, 0, 5, 2}, the roots are 0 and 2, bone 1 sits under 0 and
        // bone 3 under 2.
        if (parent < 0 || static_cast<std::size_t>(parent) >= count ||
            static_cast<std::size_t>(parent) == i)
        {
            roots.push_back(i);
        }
        else
        {
            children[static_cast<std::size_t>(parent)].push_back(i);
        }
    }
    // Each entry pairs a bone index with its depth; for the example above this gives (0,0), (1,1),
    // (2,0), (3,1).
    std::vector<std::pair<std::size_t, std::size_t>> order; // bone, depth
    std::vector<bool> visited(count, false);
    // The explicit stack keeps long parent chains from exhausting the call stack. The visited
    // check ends the walk when a cycle leads back to a bone already listed.
    const auto walk = [&](std::size_t root)
    {
        std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
        while (!stack.empty())
        {
            const auto [bone, depth] = stack.back();
            stack.pop_back();
            if (visited[bone])
            {
                continue;
            }
            visited[bone] = true;
            order.emplace_back(bone, depth);
            // Children are pushed in reverse so that they pop, and are listed, in ascending index
            // order.
            for (auto child = children[bone].rbegin(); child != children[bone].rend(); ++child)
            {
                stack.emplace_back(*child, depth + 1);
            }
        }
    };
    for (const std::size_t root : roots)
    {
        walk(root);
    }
    // Bones left unvisited lie on or below a parent cycle that no root reaches. Each such group is
    // walked from its lowest index, which is listed at depth 0: with bones 1 and 2 naming each
    // other, 1 comes at depth 0 and 2 at depth 1.
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!visited[i])
        {
            walk(i);
        }
    }
    return order;
}

void DescribeSkeleton(const Resource::TSkeleton& skeleton, std::ostream& out, TJsonWriter* json)
{
    const auto& bones = skeleton.GetBones();
    // JSON lists bones flat, in index order and with the raw parent index, whereas the text form
    // below shows the tree.
    if (json != nullptr)
    {
        json->Key("boneCount").Unsigned(bones.size());
        json->Key("bones").BeginArray();
        for (std::size_t i = 0; i < bones.size(); ++i)
        {
            json->BeginObject();
            json->Key("index").Unsigned(i);
            json->Key("name").String(ToNarrow(bones[i].name));
            json->Key("parent").Integer(bones[i].parentIndex);
            json->EndObject();
        }
        json->EndArray();
        return;
    }
    out << "  bones: " << bones.size() << "\n";
    for (const auto& [bone, depth] : BoneTreeOrder(bones))
    {
        // Depth 0 is indented one level below the bones heading; each line shows the bone's index,
        // then its name.
        out << "  " << Indent(depth + 1) << bone << " " << ToNarrow(bones[bone].name) << "\n";
    }
}

void DescribeTags(const Resource::TAnimation& animation, std::ostream& out, TJsonWriter* json)
{
    if (json != nullptr)
    {
        json->Key("tags").BeginArray();
        for (const auto& [name, times] : animation.GetTags())
        {
            json->BeginObject();
            json->Key("name").String(ToNarrow(name));
            json->Key("times").BeginArray();
            for (const float time : times)
            {
                json->Number(time);
            }
            json->EndArray();
            json->EndObject();
        }
        json->EndArray();
        return;
    }
    out << "  tags: " << animation.GetTags().size() << "\n";
    for (const auto& [name, times] : animation.GetTags())
    {
        out << "    " << ToNarrow(name) << " at";
        for (std::size_t i = 0; i < times.size(); ++i)
        {
            // Times follow the tag name, separated by commas, e.g. "hit at 0.5, 1.25".
            out << (i == 0 ? " " : ", ") << times[i];
        }
        out << "\n";
    }
}

void DescribeAnimationHeader(const Resource::TAnimation& animation, std::size_t frameCount,
                             std::ostream& out, TJsonWriter* json)
{
    const Resource::TAnimationFileFormat& read = animation.GetFileFormat();
    // Every format kind other than XML is reported as binary.
    const std::string format =
        read.kind == Resource::TAnimationFileFormat::EKind::XML ? "xml" : "binary";
    const std::string& version = read.version;
    if (json != nullptr)
    {
        json->Key("format").String(format);
        json->Key("version");
        // An empty version string is written as JSON null, and as "unknown" in the text form.
        version.empty() ? json->Null() : json->String(version);
        json->Key("frameRate").Integer(animation.GetFrameRate());
        json->Key("frameCount").Unsigned(frameCount);
        json->Key("duration").Number(animation.GetDuration());
        return;
    }
    out << "  format: " << format << ", version " << (version.empty() ? "unknown" : version)
        << "\n";
    out << "  frame rate: " << animation.GetFrameRate() << " fps\n";
    out << "  frames: " << frameCount << "\n";
    out << "  duration: " << animation.GetDuration() << " s\n";
}

void DescribeGeneralAnimation(const Resource::TGeneralAnimation& animation, std::ostream& out,
                              TJsonWriter* json)
{
    // A general animation reports its number of keys as its frame count.
    DescribeAnimationHeader(animation, animation.GetKeys().size(), out, json);
    DescribeTags(animation, out, json);
}

void DescribeSkeletalAnimation(const Resource::TSkeletalAnimation& animation, std::ostream& out,
                               TJsonWriter* json)
{
    // The animation loops over bone 0's track, so that track's length is its frame count.
    const auto& keyLists = animation.GetKeyLists();
    // With no key lists the frame count is 0, so front() is never called on an empty vector.
    const std::size_t frameCount = keyLists.empty() ? 0 : keyLists.front().size();
    DescribeAnimationHeader(animation, frameCount, out, json);
    const auto& names = animation.GetBoneNames();
    const Math::Quaternion& rotation = animation.GetOffsetRotation();
    if (json != nullptr)
    {
        json->Key("boneCount").Unsigned(names.size());
        json->Key("bones").BeginArray();
        for (const std::u16string& name : names)
        {
            json->String(ToNarrow(name));
        }
        json->EndArray();
        json->Key("offset").BeginObject();
        json->Key("translation");
        JsonVec3(*json, animation.GetOffsetTranslation());
        json->Key("rotation").BeginArray();
        // Written in x, y, z, w order, the same order as the text form.
        json->Number(rotation.x).Number(rotation.y).Number(rotation.z).Number(rotation.w);
        json->EndArray();
        json->Key("scale").Number(animation.GetOffsetScale());
        json->EndObject();
    }
    else
    {
        out << "  bones: " << names.size() << "\n";
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            out << "    " << i << " " << ToNarrow(names[i]) << "\n";
        }
        out << "  offset: translation " << FormatVec3(animation.GetOffsetTranslation())
            << ", rotation (" << rotation.x << ", " << rotation.y << ", " << rotation.z << ", "
            << rotation.w << "), scale " << animation.GetOffsetScale() << "\n";
    }
    DescribeTags(animation, out, json);
}

// The user elements of a node and their child elements, depth first, without recursion.
void DescribeElementsJson(const std::vector<TScene::TElement*>& elements, TJsonWriter& json)
{
    using TCursor = std::pair<const std::vector<TScene::TElement*>*, std::size_t>;
    // Each cursor pairs an element list with the index of the next element in it to write.
    std::vector<TCursor> stack{{&elements, 0}};
    json.BeginArray();
    while (!stack.empty())
    {
        TCursor& cursor = stack.back();
        // A finished list closes its array. For every list except the outermost, that array is the
        // "elements" member of an object that is still open, so the object is closed too.
        if (cursor.second == cursor.first->size())
        {
            stack.pop_back();
            json.EndArray();
            if (!stack.empty())
            {
                json.EndObject();
            }
            continue;
        }
        // The cursor advances before the element's children are pushed, because emplace_back below
        // can invalidate the cursor reference.
        const TScene::TElement& element = *(*cursor.first)[cursor.second++];
        json.BeginObject();
        json.Key("name").String(ToNarrow(element.GetName()));
        json.Key("value").String(ToNarrow(element.GetValue()));
        json.Key("attributes").BeginObject();
        for (const TScene::TAttribute* attribute : element.GetAttributes())
        {
            json.Key(ToNarrow(attribute->GetName())).String(ToNarrow(attribute->GetValue()));
        }
        json.EndObject();
        json.Key("elements").BeginArray();
        // The element's object is left open: its children are written into the "elements" array
        // just begun, and both close when that child list runs out.
        stack.emplace_back(&element.GetElements(), 0);
    }
}

void DescribeElementsText(const std::vector<TScene::TElement*>& elements, std::size_t depth,
                          std::ostream& out)
{
    using TCursor = std::pair<const std::vector<TScene::TElement*>*, std::size_t>;
    std::vector<TCursor> stack{{&elements, 0}};
    while (!stack.empty())
    {
        TCursor& cursor = stack.back();
        if (cursor.second == cursor.first->size())
        {
            stack.pop_back();
            continue;
        }
        const TScene::TElement& element = *(*cursor.first)[cursor.second++];
        // The stack size already counts this element's own nesting: a top-level element is
        // indented at depth + 1 and its children at depth + 2.
        out << "  " << Indent(depth + stack.size()) << "<" << ToNarrow(element.GetName());
        for (const TScene::TAttribute* attribute : element.GetAttributes())
        {
            out << " " << ToNarrow(attribute->GetName()) << "=\"" << ToNarrow(attribute->GetValue())
                << "\"";
        }
        out << ">";
        if (!element.GetValue().empty())
        {
            out << " " << ToNarrow(element.GetValue());
        }
        out << "\n";
        // Children are pushed only after the element's line is written, so they print directly
        // below it, one level deeper.
        stack.emplace_back(&element.GetElements(), 0);
    }
}

// Scene nodes in depth-first order; the JSON form lists them flat, each naming its parent's
// position in the list, so that trees of any depth make a shallow document.
void DescribeScene(const TScene& scene, std::ostream& out, TJsonWriter* json)
{
    struct TVisit
    {
        const TScene::TNodeElement* node;
        // Position of the parent's entry in order, or -1 for a top-level node.
        long long parent;
        std::size_t depth;
    };
    std::vector<TVisit> stack;
    const auto pushChildren = [&stack](const std::vector<TScene::TNodeElement*>& nodes,
                                       long long parent, std::size_t depth)
    {
        // Pushed in reverse so that siblings pop, and are listed, in their stored order.
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        {
            stack.push_back({*node, parent, depth});
        }
    };
    pushChildren(scene.GetNodeElements(), -1, 0);
    std::vector<TVisit> order;
    while (!stack.empty())
    {
        const TVisit visit = stack.back();
        stack.pop_back();
        order.push_back(visit);
        // order.size() - 1 is this node's own position, which its children store as their parent.
        // For example, the first top-level node sits at 0, so its children get parent 0.
        pushChildren(visit.node->GetChildren(), static_cast<long long>(order.size() - 1),
                     visit.depth + 1);
    }

    if (json != nullptr)
    {
        json->Key("nodeCount").Unsigned(order.size());
        json->Key("nodes").BeginArray();
        for (const TVisit& visit : order)
        {
            const TScene::TNodeElement& node = *visit.node;
            json->BeginObject();
            json->Key("index").Integer(node.GetIndex());
            json->Key("name").String(ToNarrow(node.GetNodeName()));
            json->Key("type").String(ToNarrow(node.GetType()));
            json->Key("parent").Integer(visit.parent);
            json->Key("depth").Unsigned(visit.depth);
            json->Key("translation");
            JsonVec3(*json, node.GetTransform().translation);
            json->Key("userProperties").String(ToNarrow(node.GetUserDefinedProperties()));
            json->Key("userElements");
            DescribeElementsJson(node.GetElements(), *json);
            json->EndObject();
        }
        json->EndArray();
        return;
    }
    out << "  nodes: " << order.size() << "\n";
    for (const TVisit& visit : order)
    {
        const TScene::TNodeElement& node = *visit.node;
        out << "  " << Indent(visit.depth + 1) << "[" << node.GetIndex() << "] "
            << ToNarrow(node.GetNodeName()) << " (" << ToNarrow(node.GetType()) << ") at "
            << FormatVec3(node.GetTransform().translation) << "\n";
        // The text form leaves out an empty properties line, while JSON always writes
        // userProperties, even as an empty string.
        if (!node.GetUserDefinedProperties().empty())
        {
            out << "  " << Indent(visit.depth + 2)
                << "properties: " << ToNarrow(node.GetUserDefinedProperties()) << "\n";
        }
        // User elements start one level deeper than their node's own line.
        DescribeElementsText(node.GetElements(), visit.depth + 1, out);
    }
}

void DescribeTerrain(const Resource::TTerrain& terrain, std::ostream& out, TJsonWriter* json)
{
    const Math::TSize& size = terrain.GetSize();
    if (json != nullptr)
    {
        json->Key("size").BeginObject();
        json->Key("width").Integer(size.width);
        json->Key("height").Integer(size.height);
        json->EndObject();
        json->Key("cellSize").Number(terrain.GetCellSize());
        json->Key("min").Number(terrain.GetMin());
        json->Key("max").Number(terrain.GetMax());
        json->Key("rawFile").String(terrain.GetRawFileID());
        return;
    }
    // The text labels the width and height as counts of vertices.
    out << "  size: " << size.width << " x " << size.height << " vertices\n";
    out << "  cell size: " << terrain.GetCellSize() << "\n";
    out << "  min: " << terrain.GetMin() << ", max: " << terrain.GetMax() << "\n";
    out << "  raw file: " << terrain.GetRawFileID() << "\n";
}

// Loads one file and describes it, as text into `out` or as the members of the current JSON
// object. Throws when the file is not supported or does not load; nothing is written then.
void DescribeFile(const std::string& path, std::ostream& out, TJsonWriter* json)
{
    // This check runs before the file is located, so a path it rejects never reaches the resource
    // library.
    CheckInputPath(path);
    const TFileLocation location = LocateFile(path);
    // The kind is chosen from the file identifier alone; no matching kind means the file is
    // unsupported.
    const Resource::TResourceKind* kind = Resource::TResourceKind::FindKind(location.id);
    if (kind == nullptr)
    {
        throw std::runtime_error(UnsupportedFileCause());
    }
    // Each file gets its own manager, built on the file system of that file's directory.
    const TSharedPtr<Resource::TResourceManager> manager = kind->CreateManager(
        location.fileSystem, TSharedPtr<Resource::TCacheStrategy>(new Resource::TDummyStrategy()));
    const TSharedPtr<Resource::TResource> resource = kind->GetResource(*manager, location.id);
    const unsigned int fileSize = location.fileSystem->GetSize(location.id);
    // Up to this point nothing has been written to out or json; everything below runs while the
    // lock is held.
    const TLoadLock lock(resource);

    if (json != nullptr)
    {
        json->Key("kind").String(kind->GetName());
        json->Key("fileSize").Unsigned(fileSize);
    }
    else
    {
        out << path << ": " << kind->GetName() << "\n";
    }
    // Each case casts the resource to the class that matches the kind reported here.
    switch (kind->GetKind())
    {
    case Resource::EResourceKind::Skeleton:
        DescribeSkeleton(static_cast<const Resource::TSkeleton&>(*resource), out, json);
        break;
    case Resource::EResourceKind::Scene:
        DescribeScene(static_cast<const TScene&>(*resource), out, json);
        break;
    case Resource::EResourceKind::GeneralAnimation:
        DescribeGeneralAnimation(static_cast<const Resource::TGeneralAnimation&>(*resource), out,
                                 json);
        break;
    case Resource::EResourceKind::SkeletalAnimation:
        DescribeSkeletalAnimation(static_cast<const Resource::TSkeletalAnimation&>(*resource), out,
                                  json);
        break;
    case Resource::EResourceKind::Terrain:
        DescribeTerrain(static_cast<const Resource::TTerrain&>(*resource), out, json);
        break;
    }
}

int RunInfo(const std::vector<std::string>& paths, bool asJson)
{
    // Stays kExitSuccess unless at least one path fails; a failure does not stop the remaining
    // paths.
    int result = kExitSuccess;
    std::unique_ptr<TJsonWriter> json;
    if (asJson)
    {
        json = std::make_unique<TJsonWriter>(std::cout);
        // In JSON mode all files share one document of the form {"files": [ ... ]}, with one
        // object per path.
        json->BeginObject().Key("files").BeginArray();
    }
    for (const std::string& path : paths)
    {
        // Loading comes first and may throw; the description is only written for a file that
        // loaded, so a failure never leaves half a record behind.
        std::ostringstream text;
        std::string error;
        if (json)
        {
            // The record and its path are opened before loading, so a file that fails still gets
            // an entry, which then holds its error.
            json->BeginObject().Key("path").String(path);
        }
        try
        {
            DescribeFile(path, text, json.get());
        }
        catch (const std::exception& e)
        {
            // Exceptions are caught per path, so one failing file neither ends the command nor
            // skips the later files.
            error = DescribeFailure(path, e);
        }
        if (!error.empty())
        {
            // The failure is reported for this path and the exit code becomes kExitFailure.
            ReportFailure(path, error);
            result = kExitFailure;
            if (json)
            {
                json->Key("error").String(error);
            }
        }
        if (json)
        {
            json->EndObject();
        }
        else
        {
            // Text for each file is printed in one piece after its attempt is over.
            std::cout << text.str();
        }
    }
    if (json)
    {
        json->EndArray().EndObject();
        // Closes the files array and the outer object, then ends the document with a newline and
        // flushes.
        json->Finish();
    }
    std::cout.flush();
    return result;
}

} // namespace

void RegisterInfoCommand(CLI::App& app, int& exitCode)
{
    // Parsed values live in shared pointers that the callback captures, because CLI11 fills them
    // after this function has returned.
    auto paths = std::make_shared<std::vector<std::string>>();
    auto asJson = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand(
        "info", "Show what each resource file is and holds (a missing file is looked up in "
                "its directory's res.pakz)");
    command->add_option("paths", *paths, "Resource files")->required();
    command->add_flag("--json", *asJson, "Write one JSON document instead of text");
    // exitCode is captured by reference and must outlive parsing; RunInfo's result is stored
    // there.
    command->callback([&exitCode, paths, asJson] { exitCode = RunInfo(*paths, *asJson); });
}

} // namespace Qres
} // namespace Quarvo
