/*
 * Tests the skeleton resource manager: which file names it accepts, one shared resource per
 * identifier, loading on lock, UTF-8 bone names, how load errors are wrapped, which registered
 * loader it picks, and cloning. Each test gets a fresh fixture, which captures the log, writes a
 * three-bone skeleton into a temporary directory and builds a manager over a raw file system
 * rooted there. SkeletonText produces the XML the loader reads, and LoadError turns a failed load
 * into its message. Several tests change the process-wide loader registry and must put it back as
 * they found it.
 */
#include <Quarvo/Resource/SkeletonLoader/XMLSkeletonLoader.h>
#include <Quarvo/Resource/core/LoadLock.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/Resource/resources/SkeletonLoaderManager.h>

#include "TestSupport/CapturedLog.h"
#include "TestSupport/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Math::Vec3;
using SkeletonLoader::TSkeletonLoader;
using SkeletonLoader::TSkeletonLoaderManager;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Builds a skeleton document with boneCount bones named B0, B1, ..., each parented to the bone
// before it. For example, SkeletonText(3) gives parents -1, 0 and 1, and posture translations
// (0,0,0), (1,0,0) and (2,0,0).
std::string SkeletonText(int boneCount)
{
    std::string text = "<VerUzurovud Version=\"6\">\n<Animations>\n<Bones Count=\"" +
                       std::to_string(boneCount) + "\">\n";
    for (int i = 0; i < boneCount; ++i)
    {
        text += "<Bone Name=\"B" + std::to_string(i) + "\" ParentIndex=\"" + std::to_string(i - 1) +
                "\"/>\n";
    }
    // The tests expect the first posture entry to read 7 8 9 from this transform rather than its
    // own 0 0 0, while later entries keep their own translations.
    text += "</Bones>\n<Transform><Translation>7 8 9</Translation></Transform>\n"
            "<Posture BoneCount=\"" +
            std::to_string(boneCount) + "\">\n";
    for (int i = 0; i < boneCount; ++i)
    {
        text += "<Bone><Translation>" + std::to_string(i) + " 0 0</Translation></Bone>\n";
    }
    return text + "</Posture>\n</Animations>\n</VerUzurovud>\n";
}

class SkeletonTest : public ::testing::Test
{
protected:
    // The file is written before the manager exists, so the first lookup already finds it on disk.
    SkeletonTest()
    {
        directory.Write("models/hero.skl.xml", SkeletonText(3));
        manager =
            new TSkeletonManager(TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())));
    }

    // Loads `skeleton` and returns the error message, empty on success.
    static std::string LoadError(const TSharedPtr<TSkeleton>& skeleton)
    {
        // Only std::runtime_error is caught, so any other exception still fails the test. The
        // empty result on success lets a test compare the outcome with "".
        try
        {
            skeleton->Load();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return std::string();
    }

    // Declared first, so it is built before and destroyed after the directory and manager, and it
    // sees everything they log.
    Testing::TCapturedLog log;
    Testing::TTempDirectory directory;
    TSharedPtr<TSkeletonManager> manager;
};

// A loader that claims an extension and reads nothing.
class TSilentSkeletonLoader : public TSkeletonLoader
{
public:
    // Registering this loader claims the extension, but both load methods leave the bone and
    // posture vectors untouched.
    explicit TSilentSkeletonLoader(const char* extension) { AddExtension(extension); }
    void LoadFile(const char*, std::vector<TSkeleton::TBone>&,
                  std::vector<Math::TSrtTransform>&) override
    {
    }
    void LoadStream(std::istream&, std::vector<TSkeleton::TBone>&,
                    std::vector<Math::TSrtTransform>&) override
    {
    }
};

TEST_F(SkeletonTest, RecognisesSkeletonFilesByTheirCaseSensitiveSuffix)
{
    EXPECT_THAT(TSkeletonManager::GetSupportedExtensions(), ElementsAre("skl.xml"));
    // The name must end in ".skl.xml" including the dot, and the case must match. A bare
    // "skl.xml", or one after a slash, has no dot and is rejected.
    const struct
    {
        const char* id;
        bool supported;
    } cases[] = {{"models/hero.skl.xml", true}, {".skl.xml", true},
                 {"models/hero.xml", false},    {"skl.xml", false},
                 {"models/skl.xml", false},     {"Hero.SKL.XML", false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(TSkeletonManager::IsFileSupported(TFileID(c.id)), c.supported) << c.id;
    }

    // A file with an unsupported name gives a null pointer even though it exists, and no resource
    // is created.
    directory.Write("models/hero.xml", SkeletonText(1));
    EXPECT_FALSE(manager->GetSkeleton("models/hero.xml"));
    EXPECT_EQ(manager->GetResourceCount(), 0u);
}

TEST_F(SkeletonTest, LooksUpOneResourcePerIdentifierAndLoadsOnLock)
{
    TSharedPtr<TSkeleton> skeleton = manager->GetSkeleton("models/hero.skl.xml");
    // Lookup ignores case in the identifier, so both spellings share one resource object.
    EXPECT_EQ(manager->GetSkeleton("Models/Hero.skl.xml"), skeleton);
    // Getting the resource reads nothing; the file is first read by LoadLock.
    EXPECT_FALSE(skeleton->IsLoaded());
    EXPECT_FALSE(skeleton->IsSavable());

    skeleton->LoadLock();
    ASSERT_EQ(skeleton->GetBones().size(), 3u);
    EXPECT_TRUE(skeleton->GetBones()[2].name == u"B2");
    EXPECT_EQ(skeleton->GetBones()[2].parentIndex, 1);
    ASSERT_EQ(skeleton->GetPosture().size(), 3u);
    EXPECT_EQ(skeleton->GetPosture()[0].translation, Vec3(7, 8, 9));
    EXPECT_EQ(skeleton->GetPosture()[2].translation, Vec3(2, 0, 0));

    // Unloading releases the bones; the posture of the last load stays.
    skeleton->LoadUnlock();
    // The lock is released before Unload.
    skeleton->Unload();
    EXPECT_TRUE(skeleton->GetBones().empty());
    EXPECT_EQ(skeleton->GetPosture().size(), 3u);

    // A new load shows the file as it is now, even where it leaves things out.
    directory.Write("models/hero.skl.xml", "<VerUzurovud Version=\"6\"/>");
    skeleton->Load();
    EXPECT_TRUE(skeleton->GetBones().empty());
    EXPECT_TRUE(skeleton->GetPosture().empty());
}

TEST_F(SkeletonTest, FindsBonesByNameAndNamesThemInUtf8)
{
    std::string text = SkeletonText(2);
    // Replaces the four characters "B1" (quotes included) with a name holding non-ASCII
    // characters, written to the file as UTF-8.
    text.replace(text.find("\"B1\""), 4, "\"H\u00e4nd\u20ac\"");
    directory.Write("u.skl.xml", text);
    // The TLoadLock keeps the skeleton loaded for the whole test scope.
    const TLoadLock<TSkeleton> skeleton(manager->GetSkeleton("u.skl.xml"));
    EXPECT_EQ(skeleton->FindBone(u"B0"), 0);
    EXPECT_EQ(skeleton->FindBone(u"H\u00e4nd\u20ac"), 1);
    EXPECT_EQ(skeleton->FindBone(u"b0"), -1) << "names compare exactly";
    EXPECT_EQ(skeleton->FindBone(u""), -1);
    EXPECT_EQ(skeleton->GetBoneNameUtf8(1), "H\u00e4nd\u20ac");
    // Index 2 equals the bone count, so both it and -1 fall outside the valid range 0..1.
    EXPECT_THROW(skeleton->GetBoneNameUtf8(2), std::out_of_range);
    EXPECT_THROW(skeleton->GetBoneNameUtf8(-1), std::out_of_range);
}

TEST_F(SkeletonTest, WrapsLoadErrorsWithTheIdentifier)
{
    // Version 6.1 is rejected. The message nests the identifier, the skeleton stage and the XML
    // parse position, and the log records each place the error was thrown again.
    directory.Write("bad.skl.xml", "<VerUzurovud Version=\"6.1\"/>");
    EXPECT_EQ(LoadError(manager->GetSkeleton("bad.skl.xml")),
              "Error in loading file bad.skl.xml (Error in loading skeleton : XML parse error at "
              "line 1, column 29: File version is not supported: version 6.1; this reads 6.0)");
    EXPECT_THAT(log.Text(), HasSubstr("re-throwed at: SkeletonLoader/XMLSkeletonLoader.cpp "));
    EXPECT_THAT(log.Text(), HasSubstr("re-throwed at: resources/Skeleton.cpp "));
    EXPECT_THAT(log.Text(), HasSubstr("\n  Error in loading skeleton : XML parse error"));

    // A missing file fails at lookup, before any load.
    EXPECT_THROW(manager->GetSkeleton("missing.skl.xml"), TResourceNotFoundException);
}

TEST_F(SkeletonTest, RegistryChoosesTheFirstLoaderThatClaimsTheName)
{
    // The registry is a process-wide singleton, so any change to it is seen by every later test.
    TSkeletonLoaderManager& registry = TSkeletonLoaderManager::GetSingleton();
    EXPECT_EQ(&registry, &TSkeletonLoaderManager::GetSingleton());
    const TSharedPtr<TSkeletonLoader> xml = registry.FindLoader("a.skl.xml");
    ASSERT_TRUE(xml);
    EXPECT_TRUE(dynamic_cast<SkeletonLoader::TXMLSkeletonLoader*>(xml.Get()) != nullptr);

    // A later loader for the same extension does not override the first one.
    TSharedPtr<TSkeletonLoader> other(new TSilentSkeletonLoader("skl.xml"));
    // The destructor runs even when an ASSERT leaves the test early. It removes the extra loader
    // and registers the XML one again so that other tests find it.
    struct TRestore
    {
        TSharedPtr<TSkeletonLoader> xml;
        TSharedPtr<TSkeletonLoader> other;
        ~TRestore()
        {
            TSkeletonLoaderManager::GetSingleton().Unregister(other);
            TSkeletonLoaderManager::GetSingleton().Register(xml);
        }
    } restore{xml, other};
    // After two registrations of the same loader, the extension list has one entry per distinct
    // loader, so the repeat adds nothing.
    registry.Register(other);
    registry.Register(other);
    EXPECT_EQ(registry.FindLoader("a.skl.xml"), xml);
    EXPECT_THAT(TSkeletonManager::GetSupportedExtensions(), ElementsAre("skl.xml", "skl.xml"));

    // Without any loader for the name, loading fails before anything is read.
    registry.Unregister(other);
    registry.Unregister(xml);
    // Whether a name is supported is decided through the registry when asked, not fixed at
    // startup.
    EXPECT_FALSE(TSkeletonManager::IsFileSupported("models/hero.skl.xml"));
    TSharedPtr<TSkeleton> skeleton = manager->GetSkeleton("models/hero.skl.xml");
    EXPECT_FALSE(skeleton);
    registry.Register(xml);
    // The resource is created while a loader exists, and the loader is removed before loading. The
    // failure therefore shows up in the load, and the same resource loads once the loader is back.
    skeleton = manager->GetSkeleton("models/hero.skl.xml");
    registry.Unregister(xml);
    EXPECT_EQ(LoadError(skeleton), "Unsupported extension of file models/hero.skl.xml");
    registry.Register(xml);
    EXPECT_THAT(TSkeletonManager::GetSupportedExtensions(), ElementsAre("skl.xml"));
    EXPECT_EQ(LoadError(skeleton), "");
}

// Even when cloned from a loaded skeleton, the copy has no data, no identifier and no manager.
TEST_F(SkeletonTest, CloneIsAnEmptySkeletonWithoutIdentifier)
{
    TSharedPtr<TSkeleton> skeleton = manager->GetSkeleton("models/hero.skl.xml");
    skeleton->LoadLock();
    const TSharedPtr<TResource> clone = skeleton->Clone();
    const auto* copy = dynamic_cast<const TSkeleton*>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetBones().empty());
    EXPECT_TRUE(copy->GetPosture().empty());
    EXPECT_TRUE(copy->GetFileID().str().empty());
    EXPECT_FALSE(copy->HasResourceManager());
    EXPECT_FALSE(copy->IsLoaded());
}

} // namespace
} // namespace Resource
} // namespace Quarvo
