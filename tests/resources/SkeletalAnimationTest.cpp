#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/AnimationFiles.h"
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

using Math::Quaternion;
using Math::Vec3;
using SkeletalAnimationLoader::TSkeletalAnimationLoader;
using SkeletalAnimationLoader::TSkeletalAnimationLoaderManager;
using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Testing::MakeKey;
using ::testing::StartsWith;
using Testing::TFileBytes;
using Testing::TTempDirectory;

TFileBytes Header(int frameRate)
{
    TFileBytes bytes;
    bytes.HeaderText("VerUzurovud Version 6.1")
        .Float(1)
        .Float(2)
        .Float(3)
        .Float(0)
        .Float(0)
        .Float(0.6f)
        .Float(0.8f)
        .Int32(frameRate);
    return bytes;
}

TAnimationKey Moved(float x)
{
    TAnimationKey key;
    key.translation = Vec3(x, 0, 0);
    key.scale = 1.0f + x;
    return key;
}

// Three bones: bone 0 has three keys, bone 1 two, bone 2 none.
std::string ThreeBones()
{
    return Header(10)
        .UInt32(3)
        .BoneName(u"Hips")
        .BoneName(u"Spine")
        .BoneName(u"Empty")
        .UInt32(3)
        .UInt32(3)
        .Key(Moved(0))
        .Key(Moved(10))
        .Key(Moved(20))
        .UInt32(2)
        .Key(Moved(100))
        .Key(Moved(200))
        .UInt32(0)
        .UInt32(1)
        .Tag(1, "Step")
        .str();
}

TSharedPtr<TSkeletalAnimationLoader> SharedLoader(const char* name)
{
    return TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(name);
}

class SkeletalAnimationTest : public ::testing::Test
{
protected:
    SkeletalAnimationTest()
    {
        m_PreviousSink = System::GetDefaultLogger().SetSink(nullptr);
        manager = new TSkeletalAnimationManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())));
    }
    ~SkeletalAnimationTest() override { System::GetDefaultLogger().SetSink(m_PreviousSink); }

    TSharedPtr<TSkeletalAnimation> Load(const std::string& name, const std::string& bytes)
    {
        directory.Write(name, bytes);
        TSharedPtr<TSkeletalAnimation> animation = manager->GetSkeletalAnimation(name);
        animation->LoadLock();
        return animation;
    }

    TTempDirectory directory;
    TSharedPtr<TSkeletalAnimationManager> manager;

private:
    std::streambuf* m_PreviousSink;
};

TEST_F(SkeletalAnimationTest, KnowsItsFilesBySuffix)
{
    EXPECT_THAT(TSkeletalAnimationManager::GetSupportedExtensions(), ElementsAre("san", "san.xml"));
    EXPECT_TRUE(TSkeletalAnimationManager::IsFileSupported("run.san"));
    EXPECT_TRUE(TSkeletalAnimationManager::IsFileSupported("a/run.san.xml"));
    EXPECT_FALSE(TSkeletalAnimationManager::IsFileSupported("run.gan"));
    EXPECT_FALSE(TSkeletalAnimationManager::IsFileSupported("run.SAN"));
    directory.Write("run.gan", "x");
    EXPECT_FALSE(manager->GetSkeletalAnimation("run.gan"));
}

TEST_F(SkeletalAnimationTest, SamplesEveryBoneWithinItsOwnKeys)
{
    TSharedPtr<TSkeletalAnimation> animation = Load("run.san", ThreeBones());
    EXPECT_THAT(animation->GetBoneNames(), ElementsAre(u"Hips", u"Spine", u"Empty"));
    EXPECT_EQ(animation->GetFrameRate(), 10);
    EXPECT_FLOAT_EQ(animation->GetDuration(), 0.2f);
    EXPECT_THAT(*animation->GetTagTimes(u"Step"), ElementsAre(0.1f));

    EXPECT_EQ(animation->GetBoneTranslation(0, 0.1f), Vec3(10, 0, 0));
    EXPECT_FLOAT_EQ(animation->GetBoneTranslation(0, 0.15f).x, 15.0f);
    EXPECT_FLOAT_EQ(animation->GetBoneScale(0, 0.05f), 6.0f);
    EXPECT_EQ(animation->GetBoneTranslation(0, 0.2f), Vec3(0, 0, 0)); // the duration loops
    EXPECT_EQ(animation->GetBoneRotation(0, 0.15f), Quaternion());
    // Bone 1 has one key fewer than bone 0: past its end it holds its last key.
    EXPECT_FLOAT_EQ(animation->GetBoneTranslation(1, 0.05f).x, 150.0f);
    EXPECT_EQ(animation->GetBoneTranslation(1, 0.15f), Vec3(200, 0, 0));
    EXPECT_EQ(animation->GetBoneScale(1, 0.19f), 201.0f);

    // No keys, no such bone, or a negative time: the identity.
    for (const int bone : {2, 3, -1})
    {
        EXPECT_EQ(animation->GetBoneTranslation(bone, 0.1f), Vec3()) << bone;
        EXPECT_EQ(animation->GetBoneRotation(bone, 0.1f), Quaternion()) << bone;
        EXPECT_EQ(animation->GetBoneScale(bone, 0.1f), 1.0f) << bone;
    }
    EXPECT_EQ(animation->GetBoneTranslation(0, -0.1f), Vec3());
}

TEST_F(SkeletalAnimationTest, UnloadEmptiesAndReloadRefills)
{
    TSharedPtr<TSkeletalAnimation> animation = Load("run.san", ThreeBones());
    animation->LoadUnlock();
    animation->Unload();
    EXPECT_THAT(animation->GetBoneNames(), IsEmpty());
    EXPECT_THAT(animation->GetKeyLists(), IsEmpty());
    EXPECT_EQ(animation->GetTagTimes(u"Step"), nullptr);
    animation->LoadLock();
    EXPECT_EQ(animation->GetBoneNames().size(), 3u);
    EXPECT_THAT(*animation->GetTagTimes(u"Step"), ElementsAre(0.1f));

    TSharedPtr<TResource> clone = animation->Clone();
    auto* copy = dynamic_cast<TSkeletalAnimation*>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->HasResourceManager());
    EXPECT_TRUE(copy->GetFileID().empty());
    EXPECT_THAT(copy->GetBoneNames(), IsEmpty());
}

TEST_F(SkeletalAnimationTest, SavesWhatItLoadedAsBinaryOnly)
{
    TSharedPtr<TSkeletalAnimation> animation = Load("run.san", ThreeBones());
    animation->Save(TFileID("copy.san"));
    EXPECT_EQ(directory.Read("copy.san"), ThreeBones());

    try
    {
        animation->Save(TFileID("copy.san.xml"));
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Incorrect file extension. Skeletal animation must be saved as "
                               "binary format. Filename must be in correct extension. Please use "
                               "TResource::Save(const TFileID &) to change file ID and save as "
                               "binary format");
    }
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "copy.san.xml"));
}

TEST_F(SkeletalAnimationTest, TakesItsOffsetFromTheFile)
{
    TSharedPtr<TSkeletalAnimation> scaled = Load(
        "scaled.san.xml", "<Animations><Translation>4 5 6</Translation><Scale>2.5</Scale>"
                          "<SkeletalAnimations BoneCount=\"0\" FrameRate=\"24\"/></Animations>");
    EXPECT_EQ(scaled->GetOffsetTranslation(), Vec3(4, 5, 6));
    EXPECT_EQ(scaled->GetOffsetRotation(), Quaternion());
    EXPECT_EQ(scaled->GetOffsetScale(), 2.5f);
    EXPECT_EQ(scaled->GetFrameRate(), 24);

    // The binary format has no scale: the offset scale is the binary loader's, 1 unless the
    // caller set one, and the save of an animation with another scale does not change it.
    scaled->Save(TFileID("scaled.san"));
    TSharedPtr<TSkeletalAnimation> binary = Load("run.san", ThreeBones());
    EXPECT_EQ(binary->GetOffsetTranslation(), Vec3(1, 2, 3));
    EXPECT_EQ(binary->GetOffsetRotation(), Quaternion(0, 0, 0.6f, 0.8f));
    EXPECT_EQ(binary->GetOffsetScale(), 1.0f);

    SharedLoader("x.san")->SetLocalScale(2.0f);
    binary->LoadUnlock();
    binary->Unload();
    binary->LoadLock();
    EXPECT_EQ(binary->GetOffsetScale(), 2.0f);
    SharedLoader("x.san")->SetLocalScale(1.0f);
}

TEST_F(SkeletalAnimationTest, WrapsLoaderFailuresWithTheFileName)
{
    directory.Write("bad.san", TFileBytes().HeaderText("VerUzurovud Version 6.2").str());
    TSharedPtr<TSkeletalAnimation> animation = manager->GetSkeletalAnimation("bad.san");
    try
    {
        animation->LoadLock();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT(e.what(), StartsWith("Error in loading file bad.san (File version is not "
                                         "supported: version "));
    }
    EXPECT_FALSE(animation->IsLoaded());
}

} // namespace
} // namespace Resource
} // namespace Quarvo
