/*
 * Tests skeletal animations that TSkeletalAnimationManager reads from binary .san files, built
 * byte by byte with TFileBytes, or from XML text, and the sampling done on them. Header and
 * ThreeBones give small exact files. TurningBones writes many turning bones through the registry's
 * shared binary loader, setting its frame rate to 30 and then restoring it. The per-bone samplers
 * are checked at worked times for looping, holding and identity cases. SamplePose is then compared
 * against them over many times, bone counts and threads, along with the size its copy adds in the
 * cache. The fixture mutes the default logger for each test and restores the previous sink in its
 * destructor.
 */
#include <Quarvo/Resource/cache/LeastRecentlyUsedStrategy.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/AnimationFiles.h"
#include "TestSupport/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
    // Header text, then seven floats and the frame rate; the offset test reads the floats back as
    // the translation (1, 2, 3) and the rotation (0, 0, 0.6, 0.8).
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
    // Scale moves with x, so Moved(10) has scale 11, and sampled scales show the same
    // interpolation as translations.
    key.scale = 1.0f + x;
    return key;
}

// Three bones: bone 0 has three keys, bone 1 two, bone 2 none.
std::string ThreeBones()
{
    // After the three names come 3, then each bone's key count and keys (3, 2 and 0 keys), then a
    // tag count of 1 and "Step" at frame 1, which at 10 frames a second is the 0.1 s the tests
    // expect.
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
    // The registry hands back its one shared loader, so any setting a test changes on it has to be
    // put back for later tests.
    return TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(name);
}

class SkeletalAnimationTest : public ::testing::Test
{
protected:
    SkeletalAnimationTest()
    {
        // SetSink returns the sink it replaces; keeping it lets the destructor restore it.
        m_PreviousSink = System::GetDefaultLogger().SetSink(nullptr);
        manager = new TSkeletalAnimationManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())));
    }
    ~SkeletalAnimationTest() override { System::GetDefaultLogger().SetSink(m_PreviousSink); }

    TSharedPtr<TSkeletalAnimation> Load(const std::string& name, const std::string& bytes)
    {
        directory.Write(name, bytes);
        TSharedPtr<TSkeletalAnimation> animation = manager->GetSkeletalAnimation(name);
        // Returned still locked; tests that unload call LoadUnlock first.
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
    // Suffixes are matched case-sensitively.
    EXPECT_FALSE(TSkeletalAnimationManager::IsFileSupported("run.SAN"));
    directory.Write("run.gan", "x");
    // A file that exists but has another kind's extension gives null.
    EXPECT_FALSE(manager->GetSkeletalAnimation("run.gan"));
}

TEST_F(SkeletalAnimationTest, SamplesEveryBoneWithinItsOwnKeys)
{
    TSharedPtr<TSkeletalAnimation> animation = Load("run.san", ThreeBones());
    EXPECT_THAT(animation->GetBoneNames(), ElementsAre(u"Hips", u"Spine", u"Empty"));
    EXPECT_EQ(animation->GetFrameRate(), 10);
    // 0.2 s is the two intervals between bone 0's three keys at 10 frames a second.
    EXPECT_FLOAT_EQ(animation->GetDuration(), 0.2f);
    EXPECT_THAT(*animation->GetTagTimes(u"Step"), ElementsAre(0.1f));

    EXPECT_EQ(animation->GetBoneTranslation(0, 0.1f), Vec3(10, 0, 0));
    // Halfway between frame 1 (x 10) and frame 2 (x 20) gives 15; at 0.05 the scale lies halfway
    // between 1 and 11, giving 6.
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
    // A negative time gives the identity even for a bone that has keys.
    EXPECT_EQ(animation->GetBoneTranslation(0, -0.1f), Vec3());
}

TEST_F(SkeletalAnimationTest, UnloadEmptiesAndReloadRefills)
{
    TSharedPtr<TSkeletalAnimation> animation = Load("run.san", ThreeBones());
    animation->LoadUnlock();
    animation->Unload();
    EXPECT_THAT(animation->GetBoneNames(), IsEmpty());
    EXPECT_THAT(animation->GetKeyLists(), IsEmpty());
    // After unloading, the tag lookup gives null rather than an empty list.
    EXPECT_EQ(animation->GetTagTimes(u"Step"), nullptr);
    animation->LoadLock();
    EXPECT_EQ(animation->GetBoneNames().size(), 3u);
    EXPECT_THAT(*animation->GetTagTimes(u"Step"), ElementsAre(0.1f));

    // The clone has no manager, no file id and no bone names.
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
    // Saving as .san reproduces the loaded file byte for byte.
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
    // The refused save leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "copy.san.xml"));
}

TEST_F(SkeletalAnimationTest, TakesItsOffsetFromTheFile)
{
    // An XML file with no bones, giving only an offset and a frame rate.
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

    // The binary loader's local scale is applied when a file is loaded, so the new scale shows
    // only after the unlock, unload and LoadLock below; it is set back to 1 for later tests.
    SharedLoader("x.san")->SetLocalScale(2.0f);
    binary->LoadUnlock();
    binary->Unload();
    binary->LoadLock();
    EXPECT_EQ(binary->GetOffsetScale(), 2.0f);
    SharedLoader("x.san")->SetLocalScale(1.0f);
}

TEST_F(SkeletalAnimationTest, WrapsLoaderFailuresWithTheFileName)
{
    // A header that carries another version and nothing else.
    directory.Write("bad.san", TFileBytes().HeaderText("VerUzurovud Version 6.2").str());
    TSharedPtr<TSkeletalAnimation> animation = manager->GetSkeletalAnimation("bad.san");
    try
    {
        animation->LoadLock();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        // The loader's message is wrapped with the file name, and the animation stays unloaded.
        EXPECT_THAT(e.what(), StartsWith("Error in loading file bad.san (File version is not "
                                         "supported: version "));
    }
    EXPECT_FALSE(animation->IsLoaded());
}

TEST_F(SkeletalAnimationTest, FindsBonesByNameAndNamesThemInUtf8)
{
    const std::string file = Header(10)
                                 .UInt32(2)
                                 .BoneName(u"Hips")
                                 .BoneName(u"H\u00e4nd\u20ac")
                                 .UInt32(0)
                                 .UInt32(0)
                                 .str();
    TSharedPtr<TSkeletalAnimation> animation = Load("names.san", file);
    EXPECT_EQ(animation->FindBone(u"Hips"), 0);
    EXPECT_EQ(animation->FindBone(u"H\u00e4nd\u20ac"), 1);
    EXPECT_EQ(animation->FindBone(u"hips"), -1) << "names compare exactly";
    EXPECT_EQ(animation->FindBone(u""), -1);
    // GetBoneNameUtf8 converts the UTF-16 name, non-ASCII characters included, to UTF-8.
    EXPECT_EQ(animation->GetBoneNameUtf8(1), "H\u00e4nd\u20ac");
    EXPECT_THROW(animation->GetBoneNameUtf8(2), std::out_of_range);
    // Indexes below 0, or at or past the bone count, throw std::out_of_range.
    EXPECT_THROW(animation->GetBoneNameUtf8(-1), std::out_of_range);

    animation->LoadUnlock();
    animation->Unload();
    // After unloading, no bone is found and every index is out of range.
    EXPECT_EQ(animation->FindBone(u"Hips"), -1);
    EXPECT_THROW(animation->GetBoneNameUtf8(0), std::out_of_range);
}

// The key of `bone` at `frame` of a test motion: bones turn by between 0.002 and 2.8 radians a
// frame, so that neighbouring keys are nearly parallel for some, far apart or in opposite
// hemispheres for others; odd bones have rotations of twice unit length.
TAnimationKey TurningKey(int bone, int frame)
{
    const auto b = static_cast<float>(bone);
    const auto f = static_cast<float>(frame);
    TAnimationKey key;
    // Bones divisible by 3 turn slowly, 0.002 * (b + 1) a frame, e.g. 0.008 for bone 3; the others
    // turn 0.35 * b, e.g. 1.4 for bone 4.
    const float rate = bone % 3 == 0 ? 0.002f * (b + 1) : 0.35f * b;
    key.rotation =
        Quaternion::FromAxisAngle(Vec3(std::sin(b), 1.0f, std::cos(2.0f * b)), rate * f + b);
    // Odd bones keep a doubled quaternion, so the samplers see rotations that are not of unit
    // length.
    if (bone % 2 == 1)
    {
        key.rotation = Quaternion(2 * key.rotation.x, 2 * key.rotation.y, 2 * key.rotation.z,
                                  2 * key.rotation.w);
    }
    key.translation = Vec3(b - 0.5f * f, std::sin(0.3f * f) * 40.0f, 0.25f * f * b);
    key.scale = 1.0f + 0.1f * std::cos(0.2f * f + b);
    return key;
}

// `counts[i]` keys for bone i, at 30 frames a second.
std::string TurningBones(const std::vector<int>& counts)
{
    // Every bone is named "Bone"; only the key lists differ between bones.
    TSkeletalAnimationLoader::TBoneNames names(counts.size(), u"Bone");
    TSkeletalAnimationLoader::TKeyLists lists(counts.size());
    for (std::size_t bone = 0; bone < counts.size(); ++bone)
    {
        for (int frame = 0; frame < counts[bone]; ++frame)
        {
            lists[bone].push_back(TurningKey(static_cast<int>(bone), frame));
        }
    }
    const TSharedPtr<TSkeletalAnimationLoader> loader = SharedLoader("x.san");
    const int frameRate = loader->GetFrameRate();
    // Saves at 30 frames a second, then puts the shared loader's previous frame rate back.
    loader->SetFrameRate(30);
    std::ostringstream out;
    loader->SaveStream(out, names, lists, {});
    loader->SetFrameRate(frameRate);
    return out.str();
}

// Expects pose[i] to be what the per-bone calls give for bone i at `time`: each component within
// 1e-5, a rotation possibly negated.
void ExpectPoseOfBones(const TSkeletalAnimation& animation, float time,
                       const std::vector<TAnimationKey>& pose)
{
    // An ASSERT here returns only from this helper; the caller's checks go on.
    ASSERT_EQ(pose.size(), animation.GetKeyLists().size()) << time;
    for (std::size_t i = 0; i < pose.size(); ++i)
    {
        const int bone = static_cast<int>(i);
        const Vec3 t = animation.GetBoneTranslation(bone, time);
        const Quaternion r = animation.GetBoneRotation(bone, time);
        const float s = animation.GetBoneScale(bone, time);
        const float tolerance = 1e-5f;
        EXPECT_NEAR(pose[i].translation.x, t.x, tolerance) << "bone " << i << " time " << time;
        EXPECT_NEAR(pose[i].translation.y, t.y, tolerance) << "bone " << i << " time " << time;
        EXPECT_NEAR(pose[i].translation.z, t.z, tolerance) << "bone " << i << " time " << time;
        EXPECT_NEAR(pose[i].scale, s, tolerance) << "bone " << i << " time " << time;
        // q and -q are the same rotation, so the expected quaternion is negated when its dot
        // product with the sampled one is negative, and only then are the components compared.
        const float sign = Dot(pose[i].rotation, r) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * pose[i].rotation.x, r.x, tolerance) << "bone " << i << " time " << time;
        EXPECT_NEAR(sign * pose[i].rotation.y, r.y, tolerance) << "bone " << i << " time " << time;
        EXPECT_NEAR(sign * pose[i].rotation.z, r.z, tolerance) << "bone " << i << " time " << time;
        EXPECT_NEAR(sign * pose[i].rotation.w, r.w, tolerance) << "bone " << i << " time " << time;
        // The reserved bytes of each pose key must be zero, which also keeps the whole-key memcmp
        // in the pose test meaningful.
        for (const std::uint8_t byte : pose[i].reserved)
        {
            EXPECT_EQ(byte, 0);
        }
    }
}

// Times before, at, between and past the keys, the loop's end and beyond, and no time at all.
std::vector<float> TimesOfEveryKind(float duration)
{
    // -0.0, the infinities, float max and NaN test time handling at the edges; nextafter(duration,
    // 0) is the largest float below the duration.
    std::vector<float> times = {-1.0f,
                                -0.0f,
                                0.0f,
                                1.0f / 30.0f,
                                0.5f / 30.0f,
                                0.4f,
                                10.0f / 30.0f,
                                duration - 0.001f,
                                std::nextafter(duration, 0.0f),
                                duration,
                                duration + 0.01f,
                                7.3f * duration,
                                1e6f,
                                1e12f,
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 60; ++i)
    {
        // i / 37 for i up to 59 reaches about 1.59 durations, so the even spread covers the first
        // loop and most of a second.
        times.push_back(duration * static_cast<float>(i) / 37.0f);
    }
    return times;
}

TEST_F(SkeletalAnimationTest, PoseAgreesWithThePerBoneSamplers)
{
    // Bone 0 sets the duration (40 keys); bones 3 and 15 are shorter and hold their last keys,
    // bone 6 is longer, bone 8 has no keys and bone 9 one. Eleven bones of 40 keys leave a
    // partial group of four; the others have none, or only a partial one.
    const std::vector<int> shapes[] = {
        {40, 40, 40, 25, 40, 40, 52, 40, 0, 1, 40, 40, 40, 40, 40, 39},
        {40, 40, 40, 40, 40, 40, 40, 40},
        {2, 2, 2},
        {1, 5, 0},
        {0, 0},
    };
    int file = 0;
    for (const std::vector<int>& counts : shapes)
    {
        SCOPED_TRACE(file);
        TSharedPtr<TSkeletalAnimation> animation =
            Load("pose" + std::to_string(file++) + ".san", TurningBones(counts));
        const std::vector<float> times = TimesOfEveryKind(animation->GetDuration());
        // The per-bone samplers before any pose, from the key lists.
        std::vector<TAnimationKey> before;
        for (const float time : times)
        {
            // bone runs to counts.size(), one past the last bone, so an out-of-range bone is
            // sampled too.
            for (std::size_t bone = 0; bone <= counts.size(); ++bone)
            {
                before.push_back(animation->SampleBone(static_cast<int>(bone), time));
            }
        }

        // The pose starts with three unrelated keys, so SamplePose has to set both the vector's
        // size and its contents, whatever it held before.
        std::vector<TAnimationKey> pose(3, TurningKey(1, 1));
        for (const float time : times)
        {
            animation->SamplePose(time, pose);
            ExpectPoseOfBones(*animation, time, pose);
        }

        // The per-bone samplers give the very same numbers once a pose has been taken.
        std::size_t next = 0;
        for (const float time : times)
        {
            for (std::size_t bone = 0; bone <= counts.size(); ++bone)
            {
                const int b = static_cast<int>(bone);
                const TAnimationKey& key = before[next++];
                const TAnimationKey single = animation->SampleBone(b, time);
                // memcmp demands bit-for-bit equality with the samples taken before any pose, so
                // building the pose copy must leave per-bone results unchanged.
                EXPECT_EQ(std::memcmp(&key, &single, sizeof key), 0) << b << " " << time;
                const Vec3 translation = animation->GetBoneTranslation(b, time);
                const Quaternion rotation = animation->GetBoneRotation(b, time);
                const float scale = animation->GetBoneScale(b, time);
                EXPECT_EQ(std::memcmp(&key.translation, &translation, sizeof translation), 0);
                EXPECT_EQ(std::memcmp(&key.rotation, &rotation, sizeof rotation), 0);
                EXPECT_EQ(std::memcmp(&key.scale, &scale, sizeof scale), 0);
            }
        }
    }

    // Before a load there are no key lists, and the pose is empty.
    TSharedPtr<TSkeletalAnimation> blank = manager->GetSkeletalAnimation("pose0.san");
    blank->LoadUnlock();
    blank->Unload();
    std::vector<TAnimationKey> pose(4);
    blank->SamplePose(0.5f, pose);
    EXPECT_THAT(pose, IsEmpty());
}

TEST_F(SkeletalAnimationTest, PoseCopyCountsInTheCacheAndFollowsReloads)
{
    // A cache limit of 1 << 30 bytes, far above anything these files reach, so the strategy's
    // running size can be read directly.
    TSharedPtr<TLeastRecentlyUsedStrategy> strategy(new TLeastRecentlyUsedStrategy(1u << 30));
    manager = new TSkeletalAnimationManager(
        TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())), strategy);
    const std::vector<int> counts(9, 20);
    const std::string bytes = TurningBones(counts);
    TSharedPtr<TSkeletalAnimation> animation = Load("cached.san", bytes);
    // Right after loading, the animation's size is the file's byte count, and the strategy counts
    // the same.
    const unsigned int fileSize = animation->GetSize();
    EXPECT_EQ(fileSize, bytes.size());
    EXPECT_EQ(strategy->GetCurrentSize(), fileSize);

    std::vector<TAnimationKey> pose;
    // The first pose builds a copy whose size is added both to the animation's size and to the
    // strategy's.
    animation->SamplePose(0.3f, pose);
    const unsigned int copySize = animation->GetSize() - fileSize;
    EXPECT_GT(copySize, 0u);
    EXPECT_LE(copySize, 9u * 20u * sizeof(TAnimationKey)) << "the copy is no larger than the keys";
    EXPECT_EQ(strategy->GetCurrentSize(), fileSize + copySize);
    animation->SamplePose(0.4f, pose);
    EXPECT_EQ(animation->GetSize(), fileSize + copySize) << "built once";

    // Unloading drops the copy; the next load reads other keys, and the pose follows them.
    animation->LoadUnlock();
    animation->Unload();
    EXPECT_EQ(animation->GetSize(), fileSize);
    EXPECT_EQ(strategy->GetCurrentSize(), 0u);
    // The file is rewritten with 5 bones of 30 keys, so the reload gives other key lists.
    directory.Write("cached.san", TurningBones(std::vector<int>(5, 30)));
    animation->LoadLock();
    animation->SamplePose(0.3f, pose);
    ASSERT_EQ(pose.size(), 5u);
    ExpectPoseOfBones(*animation, 0.3f, pose);
    EXPECT_EQ(strategy->GetCurrentSize(), animation->GetSize());
}

TEST_F(SkeletalAnimationTest, PosesOfManyThreadsAgree)
{
    TSharedPtr<TSkeletalAnimation> animation =
        Load("threads.san", TurningBones(std::vector<int>(13, 50)));
    // The threads share only a const reference, so SamplePose is called on the const object.
    const TSkeletalAnimation& shared = *animation;
    const std::vector<float> times = TimesOfEveryKind(animation->GetDuration());
    // Every thread starts on the animation before any copy exists; each keeps its poses.
    std::vector<std::vector<std::vector<TAnimationKey>>> poses(4);
    std::vector<std::thread> threads;
    // Each thread gets a reference to its own vector of poses; poses is not resized after the
    // threads start, so those references stay valid.
    for (auto& own : poses)
    {
        threads.emplace_back(
            [&shared, &times, &own]
            {
                for (const float time : times)
                {
                    own.emplace_back();
                    shared.SamplePose(time, own.back());
                }
            });
    }
    for (std::thread& thread : threads)
    {
        // Joining every thread before checking makes their writes visible here.
        thread.join();
    }
    for (const auto& own : poses)
    {
        ASSERT_EQ(own.size(), times.size());
        for (std::size_t i = 0; i < times.size(); ++i)
        {
            ExpectPoseOfBones(shared, times[i], own[i]);
        }
    }
}

} // namespace
} // namespace Resource
} // namespace Quarvo
