// Every kind of resource loads the same from a loose file, from the "res.pakz" archive beside it
// (stored and deflated entries) and through an archive file system of its own.
#include <Quarvo/Resource.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/ZipTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace
{

namespace fs = std::filesystem;
using Testing::TTempDirectory;

// The good sample files, each kind and format once; the terrain brings its raw file.
const std::vector<std::string> kResources = {
    "hero.skl.xml",  "level.scn.xml",     "door.gan",          "door.gan.xml",
    "hero_walk.san", "hero_idle_v60.san", "hero_walk.san.xml", "island.ted"};
// Every archive in both tests is built from this list. It is kResources plus "island.raw", the raw
// file that goes with the terrain in "island.ted".
const std::vector<std::string> kFiles = {"hero.skl.xml",      "level.scn.xml", "door.gan",
                                         "door.gan.xml",      "hero_walk.san", "hero_idle_v60.san",
                                         "hero_walk.san.xml", "island.ted",    "island.raw"};

// Reads the whole sample file in binary mode. A file that cannot be opened only leaves the stream
// failed, so the result is an empty string rather than an exception.
std::string SampleFile(const std::string& name)
{
    std::ifstream in(fs::path(QUARVO_EXAMPLE_DATA) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A full, exact text form of what a load produced: two loads agree when their texts do.
class TDescription
{
public:
    // Hexfloat makes every float print exactly. Two descriptions therefore match only when their
    // float values match, not when they merely round alike.
    TDescription() { m_Text << std::hexfloat; }

    std::string Text() const { return m_Text.str(); }

    // A char stream has no overload for std::u16string, so each UTF-16 code unit is written as its
    // number. The quotes bound the list so that adjacent names cannot run together.
    TDescription& operator<<(const std::u16string& text)
    {
        m_Text << '"';
        for (const char16_t c : text)
        {
            m_Text << static_cast<unsigned int>(c) << ',';
        }
        m_Text << "\" ";
        return *this;
    }
    // Any other value goes to the stream followed by a space. The space keeps consecutive numbers
    // apart, so that 1 and 23 never read the same as 12 and 3.
    template <typename T>
    TDescription& operator<<(const T& value)
    {
        m_Text << value << ' ';
        return *this;
    }

    void Transform(const Math::TSrtTransform& transform)
    {
        const float* matrix = transform.GetMatrix();
        // Writes the first 12 floats of the array that GetMatrix returns.
        for (int i = 0; i < 12; ++i)
        {
            *this << matrix[i];
        }
    }
    void Key(const TAnimationKey& key)
    {
        // The reserved bytes are widened to int because a std::uint8_t would be streamed as a
        // character.
        for (const std::uint8_t byte : key.reserved)
        {
            *this << static_cast<int>(byte);
        }
        *this << key.translation.x << key.translation.y << key.translation.z << key.rotation.x
              << key.rotation.y << key.rotation.z << key.rotation.w << key.scale << '\n';
    }
    void Animation(const TAnimation& animation)
    {
        *this << animation.GetFrameRate() << animation.GetDuration() << '\n';
        // Each tag takes one line: its name, then every time recorded for it.
        for (const auto& [name, times] : animation.GetTags())
        {
            *this << "tag" << name;
            for (const float time : times)
            {
                *this << time;
            }
            *this << '\n';
        }
    }
    // Writes the element's name, value and attributes, then recurses into its child elements. The
    // closing "end" marks where the children stop, so trees of different shapes give different
    // texts.
    void Element(const TScene::TElement& element)
    {
        *this << "element" << element.GetName() << element.GetValue();
        for (const TScene::TAttribute* attribute : element.GetAttributes())
        {
            *this << attribute->GetName() << attribute->GetValue();
        }
        *this << '\n';
        for (const TScene::TElement* child : element.GetElements())
        {
            Element(*child);
        }
        *this << "end\n";
    }
    // Writes the node's own fields and transform. It then passes the node to Element for its
    // element content, and finally recurses into its child nodes.
    void Node(const TScene::TNodeElement& node)
    {
        *this << "node" << node.GetIndex() << node.GetNodeName() << node.GetType()
              << node.GetUserDefinedProperties();
        Transform(node.GetTransform());
        Element(node);
        for (const TScene::TNodeElement* child : node.GetChildren())
        {
            Node(*child);
        }
        *this << "end node\n";
    }

private:
    std::ostringstream m_Text;
};

// Loads `id` through the typed manager of its kind over `fileSystem` and describes the result.
std::string LoadAndDescribe(const TSharedPtr<TFileSystem>& fileSystem, const std::string& id)
{
    TDescription text;
    // Holds the load lock while `write` reads the resource. Any exception thrown while the
    // resource is loaded or read leaves LoadAndDescribe, and both tests catch it there.
    const auto describe = [&](auto resource, const auto& write)
    {
        resource->LoadLock();
        write(*resource);
        resource->LoadUnlock();
    };
    const TFileID file(id);
    // The kinds are tried in this order, and the first manager whose IsFileSupported accepts the
    // id reads it. A new manager over `fileSystem` is made on every call.
    if (TSkeletonManager::IsFileSupported(file))
    {
        describe(TSharedPtr<TSkeletonManager>(new TSkeletonManager(fileSystem))->GetSkeleton(file),
                 [&](const TSkeleton& skeleton)
                 {
                     // Each kind checks that its load is not empty, so that two empty loads cannot
                     // match trivially.
                     EXPECT_FALSE(skeleton.GetBones().empty()) << id;
                     for (const TSkeleton::TBone& bone : skeleton.GetBones())
                     {
                         text << bone.reserved << bone.name << bone.parentIndex << '\n';
                     }
                     for (const Math::TSrtTransform& transform : skeleton.GetPosture())
                     {
                         text.Transform(transform);
                     }
                 });
    }
    else if (TSceneManager::IsFileSupported(file))
    {
        describe(TSharedPtr<TSceneManager>(new TSceneManager(fileSystem))->GetScene(file),
                 [&](const TScene& scene)
                 {
                     EXPECT_FALSE(scene.GetNodeElements().empty()) << id;
                     for (const TScene::TNodeElement* node : scene.GetNodeElements())
                     {
                         text.Node(*node);
                     }
                 });
    }
    else if (TGeneralAnimationManager::IsFileSupported(file))
    {
        describe(TSharedPtr<TGeneralAnimationManager>(new TGeneralAnimationManager(fileSystem))
                     ->GetGeneralAnimation(file),
                 [&](const TGeneralAnimation& animation)
                 {
                     EXPECT_FALSE(animation.GetKeys().empty()) << id;
                     text.Animation(animation);
                     for (const TAnimationKey& key : animation.GetKeys())
                     {
                         text.Key(key);
                     }
                 });
    }
    else if (TSkeletalAnimationManager::IsFileSupported(file))
    {
        describe(TSharedPtr<TSkeletalAnimationManager>(new TSkeletalAnimationManager(fileSystem))
                     ->GetSkeletalAnimation(file),
                 [&](const TSkeletalAnimation& animation)
                 {
                     EXPECT_FALSE(animation.GetKeyLists().empty()) << id;
                     text.Animation(animation);
                     const Math::Vec3& offset = animation.GetOffsetTranslation();
                     const Math::Quaternion& rotation = animation.GetOffsetRotation();
                     text << offset.x << offset.y << offset.z << rotation.x << rotation.y
                          << rotation.z << rotation.w << animation.GetOffsetScale() << '\n';
                     for (const std::u16string& name : animation.GetBoneNames())
                     {
                         text << name;
                     }
                     for (const auto& keys : animation.GetKeyLists())
                     {
                         text << "bone\n";
                         for (const TAnimationKey& key : keys)
                         {
                             text.Key(key);
                         }
                     }
                 });
    }
    else if (TTerrainManager::IsFileSupported(file))
    {
        describe(TSharedPtr<TTerrainManager>(new TTerrainManager(fileSystem))->GetTerrain(file),
                 [&](const TTerrain& terrain)
                 {
                     const Math::TSize& size = terrain.GetSize();
                     EXPECT_GT(size.width * size.height, 0) << id;
                     text << size.width << size.height << terrain.GetCellSize() << terrain.GetMin()
                          << terrain.GetMax() << '\n';
                     const float* heights = terrain.GetHeightField().GetData();
                     // A null height field adds no heights instead of being read through.
                     for (int i = 0; heights != nullptr && i < size.width * size.height; ++i)
                     {
                         text << heights[i];
                     }
                 });
    }
    else
    {
        // An id that no kind supports records a failure and returns the empty description.
        ADD_FAILURE() << "no kind reads " << id;
    }
    return text.Text();
}

// One way of serving the sample files: a file system over a directory made for it.
struct TSource
{
    std::string name;
    // Builds the file system from the new directory, writing into that directory whatever files
    // the source needs.
    std::function<TSharedPtr<TFileSystem>(const TTempDirectory&)> make;
};

// Pairs each name with its sample bytes. `stored` makes every entry either stored or deflated.
std::vector<Testing::TZipEntry> Entries(const std::vector<std::string>& names, bool stored)
{
    std::vector<Testing::TZipEntry> entries;
    for (const std::string& name : names)
    {
        entries.push_back({name, SampleFile(name), stored});
    }
    return entries;
}

// The directory holds only "res.pakz"; with `looseDescription`, the terrain's description stays
// beside it and its raw file is archived.
TSharedPtr<TFileSystem> ArchivedBesideDirectory(const TTempDirectory& directory, bool stored,
                                                bool looseDescription)
{
    std::vector<std::string> archived;
    for (const std::string& name : kFiles)
    {
        // With a loose description, "island.ted" is written as a plain file in the directory and
        // left out of the archive. "island.raw" still goes into it.
        if (looseDescription && name == "island.ted")
        {
            directory.Write(name, SampleFile(name));
            continue;
        }
        archived.push_back(name);
    }
    // The raw file system is given only the directory root. The test expects it to serve the
    // archived ids from the "res.pakz" it finds there.
    Testing::WritePythonZip(directory.Path() / "res.pakz", Entries(archived, stored));
    return TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root()));
}

TSharedPtr<TFileSystem> ArchiveOfItsOwn(const TTempDirectory& directory, bool stored)
{
    const fs::path archive = directory.Path() / "data.zip";
    Testing::WritePythonZip(archive, Entries(kFiles, stored));
    // Unlike the case above, the archive file system is given the archive's own path.
    return TSharedPtr<TFileSystem>(new TArchiveFileSystem(archive.string()));
}

TEST(ArchiveServedLoadTest, EveryKindLoadsTheSameFromEverySource)
{
    const std::vector<TSource> sources = {
        {"res.pakz, stored",
         [](const TTempDirectory& d) { return ArchivedBesideDirectory(d, true, false); }},
        {"res.pakz, deflated",
         [](const TTempDirectory& d) { return ArchivedBesideDirectory(d, false, false); }},
        {"res.pakz holding the raw file of a loose description",
         [](const TTempDirectory& d) { return ArchivedBesideDirectory(d, false, true); }},
        {"archive file system, stored",
         [](const TTempDirectory& d) { return ArchiveOfItsOwn(d, true); }},
        {"archive file system, deflated",
         [](const TTempDirectory& d) { return ArchiveOfItsOwn(d, false); }},
    };
    // The expected descriptions come from loading each resource from the loose sample directory.
    const TSharedPtr<TFileSystem> loose(new TRawFileSystem(std::string(QUARVO_EXAMPLE_DATA) + "/"));
    std::vector<std::string> expected;
    for (const std::string& id : kResources)
    {
        expected.push_back(LoadAndDescribe(loose, id));
    }
    for (const TSource& source : sources)
    {
        // A new temporary directory per source keeps one source's files from being seen by the
        // next.
        TTempDirectory directory;
        const TSharedPtr<TFileSystem> fileSystem = source.make(directory);
        for (std::size_t i = 0; i < kResources.size(); ++i)
        {
            SCOPED_TRACE(source.name + ": " + kResources[i]);
            std::string loaded;
            // An exception fails only this resource's comparison, and the loop goes on with the
            // next one.
            try
            {
                loaded = LoadAndDescribe(fileSystem, kResources[i]);
            }
            catch (const std::exception& e)
            {
                ADD_FAILURE() << e.what();
                continue;
            }
            EXPECT_EQ(loaded, expected[i]);
        }
    }
}

// Changes one byte of `content` the way its loader still accepts: a digit near the middle of a
// text, a low bit three quarters into a binary file (key or height data).
std::string Damaged(const std::string& name, std::string content)
{
    // A name counts as text when ".xml" or ".ted" appears anywhere in it.
    const bool text =
        name.find(".xml") != std::string::npos || name.find(".ted") != std::string::npos;
    if (!text)
    {
        // Flips bit 0 of the byte three quarters in. For example, 1000 bytes gives index 750.
        content[content.size() * 3 / 4] ^= 0x01;
        return content;
    }
    // Searches from the middle for the first digit from 1 to 8 and raises it by one, so it stays a
    // digit. For example, "12.5" starting at the '2' becomes "13.5".
    for (std::size_t i = content.size() / 2; i < content.size(); ++i)
    {
        if (content[i] >= '1' && content[i] <= '8')
        {
            ++content[i];
            return content;
        }
    }
    // Content with no such digit is returned unchanged and the case fails.
    ADD_FAILURE() << "no digit to change in " << name;
    return content;
}

// An archive whose stored entry changed under its recorded checksum: the loaders read the bytes
// they need and stop, so the checksum is met when the last byte is read, not at the end.
TEST(ArchiveServedLoadTest, AnEntryChangedUnderItsChecksumFailsToLoad)
{
    for (const bool ownArchive : {false, true})
    {
        for (const std::string& id : kResources)
        {
            // The terrain id is still the one loaded, but the damage goes into its raw file.
            const std::string damaged = id == "island.ted" ? "island.raw" : id;
            SCOPED_TRACE((ownArchive ? "archive file system: " : "res.pakz: ") + damaged);
            TTempDirectory directory;
            const fs::path archive = directory.Path() / (ownArchive ? "data.zip" : "res.pakz");
            // Every entry is stored, so each sample's bytes appear unchanged inside the archive
            // and the search below can find them.
            Testing::WritePythonZip(archive, Entries(kFiles, true));
            std::string bytes = directory.Read(archive.filename().string());
            const std::string content = SampleFile(damaged);
            // Takes the first place where the sample's exact bytes occur in the archive.
            const std::size_t at = bytes.find(content);
            ASSERT_NE(at, std::string::npos);
            // The replacement has the same length, so the entry's offsets and recorded checksum
            // stay as written. Only the data no longer matches the checksum.
            bytes.replace(at, content.size(), Damaged(damaged, content));
            directory.Write(archive.filename().string(), bytes);
            // The cast gives both arms of the conditional the common type TFileSystem*.
            const TSharedPtr<TFileSystem> fileSystem(
                ownArchive ? static_cast<TFileSystem*>(new TArchiveFileSystem(archive.string()))
                           : new TRawFileSystem(directory.Root()));
            try
            {
                LoadAndDescribe(fileSystem, id);
                // Reached only if the load threw nothing.
                ADD_FAILURE() << "the damaged entry loaded";
            }
            catch (const std::exception& e)
            {
                // The message must contain the damaged file's name followed by " CRC error".
                EXPECT_NE(std::string(e.what()).find(damaged + " CRC error"), std::string::npos)
                    << e.what();
            }
        }
    }
}

} // namespace
} // namespace Resource
} // namespace Quarvo
