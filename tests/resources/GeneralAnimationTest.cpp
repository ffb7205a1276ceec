/*
 * Tests general animations end to end: the manager's suffix rules and name lookup, and sampling of
 * translation, rotation and scale with interpolation and looping. They also cover edge cases of
 * key count, frame rate and time, tag times across unload and reload, cloning, byte-exact binary
 * saving, and the errors of loading and saving. The fixture redirects the default logger to a
 * string buffer and builds a manager over a temporary directory. Load writes bytes there and
 * returns the animation already load-locked. Binary files are assembled with TFileBytes, starting
 * from Header and followed by keys, then an optional tag count and tags.
 */
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/GeneralAnimation.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/AnimationFiles.h"
#include "TestSupport/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Testing::MakeKey;
using Testing::TFileBytes;
using Testing::TTempDirectory;

// Starts a binary file with the header text, the frame rate and the key count; the caller appends
// the keys and any tags.
TFileBytes Header(int frameRate, std::uint32_t keyCount)
{
    TFileBytes bytes;
    bytes.HeaderText("VerUzurovud Version 6.0").Int32(frameRate).UInt32(keyCount);
    return bytes;
}

TAnimationKey KeyAt(const Vec3& translation, const Quaternion& rotation, float scale)
{
    TAnimationKey key;
    key.translation = translation;
    key.rotation = rotation;
    key.scale = scale;
    return key;
}

// Compares component by component within 1e-5, for interpolated results that are not exact.
void ExpectNear(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

class GeneralAnimationTest : public ::testing::Test
{
protected:
    GeneralAnimationTest()
    {
        // The previous sink is saved so that the destructor can put it back. The destructor body
        // runs before log is destroyed, so the logger is never left pointing at a dead buffer.
        m_PreviousSink = System::GetDefaultLogger().SetSink(&log);
        // The manager reads from the fixture's temporary directory, where Load writes its files.
        manager = new TGeneralAnimationManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())));
    }
    ~GeneralAnimationTest() override { System::GetDefaultLogger().SetSink(m_PreviousSink); }

    // The returned animation stays locked; a test that wants to unload it must call LoadUnlock
    // first.
    TSharedPtr<TGeneralAnimation> Load(const std::string& name, const std::string& bytes)
    {
        directory.Write(name, bytes);
        TSharedPtr<TGeneralAnimation> animation = manager->GetGeneralAnimation(name);
        animation->LoadLock();
        return animation;
    }

    // Returns the exception text of a failed LoadLock, or an empty string when the load succeeds,
    // in which case the lock stays held.
    static std::string LoadError(const TSharedPtr<TGeneralAnimation>& animation)
    {
        try
        {
            animation->LoadLock();
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return std::string();
    }

    TTempDirectory directory;
    TSharedPtr<TGeneralAnimationManager> manager;
    std::stringbuf log;

private:
    std::streambuf* m_PreviousSink;
};

TEST_F(GeneralAnimationTest, KnowsItsFilesBySuffix)
{
    // Suffix matching is case-sensitive and needs the dot: walk.GAN and walk_gan are rejected,
    // while a bare .gan is accepted.
    EXPECT_THAT(TGeneralAnimationManager::GetSupportedExtensions(), ElementsAre("gan", "gan.xml"));
    const struct
    {
        const char* name;
        bool supported;
    } cases[] = {
        {"walk.gan", true},  {"anim/walk.gan.xml", true}, {".gan", true},
        {"walk.xml", false}, {"walk.GAN", false},         {"gan", false},
        {"walk.san", false}, {"walk_gan", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TGeneralAnimationManager::IsFileSupported(c.name), c.supported) << c.name;
    }

    directory.Write("walk.xml", "x");
    // An unsupported name yields a null pointer. A supported one yields a resource that is not yet
    // loaded, because getting does not load.
    EXPECT_FALSE(manager->GetGeneralAnimation("walk.xml"));
    directory.Write("walk.gan", "x");
    TSharedPtr<TGeneralAnimation> walk = manager->GetGeneralAnimation("walk.gan");
    ASSERT_TRUE(walk);
    EXPECT_FALSE(walk->IsLoaded());
    // Lookup by name ignores case: WALK.gan returns the same resource as walk.gan.
    EXPECT_EQ(manager->GetGeneralAnimation("WALK.gan"), walk);
}

TEST_F(GeneralAnimationTest, SamplesBetweenKeysAndLoops)
{
    const Quaternion quarterTurn = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f);
    // Three keys at 10 frames per second sit at 0, 0.1 and 0.2 s, and the duration is (3 - 1) / 10
    // = 0.2 s. The third key is reached only in the limit from below, since 0.2 itself wraps to
    // key 0.
    const std::string file = Header(10, 3)
                                 .Key(KeyAt(Vec3(0, 0, 0), Quaternion(), 1))
                                 .Key(KeyAt(Vec3(10, 20, 30), quarterTurn, 3))
                                 .Key(KeyAt(Vec3(20, 0, 0), Quaternion(), 5))
                                 .str();
    TSharedPtr<TGeneralAnimation> animation = Load("a.gan", file);
    EXPECT_EQ(animation->GetFrameRate(), 10);
    EXPECT_FLOAT_EQ(animation->GetDuration(), 0.2f);
    EXPECT_EQ(animation->GetKeys().size(), 3u);

    // At the keys.
    EXPECT_EQ(animation->GetTranslation(0.0f), Vec3(0, 0, 0));
    EXPECT_EQ(animation->GetTranslation(0.1f), Vec3(10, 20, 30));
    EXPECT_EQ(animation->GetRotation(0.1f), quarterTurn);
    EXPECT_EQ(animation->GetScale(0.1f), 3.0f);
    // Halfway between keys 0 and 1.
    ExpectNear(animation->GetTranslation(0.05f), Vec3(5, 10, 15));
    EXPECT_FLOAT_EQ(animation->GetScale(0.05f), 2.0f);
    const Quaternion half = animation->GetRotation(0.05f);
    const Quaternion eighthTurn = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 0.7853982f);
    EXPECT_NEAR(half.z, eighthTurn.z, 1e-5f);
    EXPECT_NEAR(half.w, eighthTurn.w, 1e-5f);
    // Exactly the duration and its multiples start over at key 0.
    EXPECT_EQ(animation->GetTranslation(0.2f), Vec3(0, 0, 0));
    EXPECT_EQ(animation->GetScale(0.4f), 1.0f);
    // 0.25 s wraps to 0.05 s. Just below the end, 0.1999 s is 0.999 of the way from key 1 to key
    // 2: x = 10 + 0.999 * 10 = 19.99 and y = 20 * 0.001 = 0.02.
    ExpectNear(animation->GetTranslation(0.25f), Vec3(5, 10, 15));
    // Just below the duration blends key 1 into key 2 almost entirely.
    ExpectNear(animation->GetTranslation(0.1999f), Vec3(19.99f, 0.02f, 0.03f));
    // Times no animation has: before the start, and not a number.
    EXPECT_EQ(animation->GetTranslation(-0.05f), Vec3());
    // Negative and NaN times give the identity: zero translation, identity rotation and scale 1.
    EXPECT_EQ(animation->GetRotation(-1.0f), Quaternion());
    EXPECT_EQ(animation->GetScale(std::nanf("")), 1.0f);
    // Far beyond the int range of loop counts, the result is still one of the keys' blends.
    const float scale = animation->GetScale(1e12f);
    // A time this large cannot be reduced exactly, so only the range of the keys' scales, 1 to 5,
    // is checked.
    EXPECT_GE(scale, 1.0f);
    EXPECT_LE(scale, 5.0f);
}

TEST_F(GeneralAnimationTest, SampleGivesTheThreeSamplersInOneKey)
{
    const Quaternion quarterTurn = Quaternion::FromAxisAngle(Vec3(0, 0, 1), 1.5707964f);
    const std::string file = Header(10, 3)
                                 .Key(KeyAt(Vec3(0, 0, 0), Quaternion(), 1))
                                 .Key(KeyAt(Vec3(10, 20, 30), quarterTurn, 3))
                                 .Key(KeyAt(Vec3(20, 0, 0), -quarterTurn, 5))
                                 .str();
    TSharedPtr<TGeneralAnimation> animation = Load("a.gan", file);
    TSharedPtr<TGeneralAnimation> none = Load("none.gan", Header(30, 0).str());
    // A three-key and a keyless animation are both probed at keys, between keys, at wrap points,
    // far out, at infinity and at NaN.
    for (const TGeneralAnimation* sampled : {animation.Get(), none.Get()})
    {
        for (const float time : {-1.0f, 0.0f, 0.05f, 0.1f, 0.13f, 0.2f, 0.2999f, 1e12f,
                                 std::numeric_limits<float>::infinity(), std::nanf("")})
        {
            // Sample must agree exactly with the three separate getters and leave the reserved
            // field all zero.
            const TAnimationKey key = sampled->Sample(time);
            EXPECT_EQ(key.translation, sampled->GetTranslation(time)) << time;
            EXPECT_EQ(key.rotation, sampled->GetRotation(time)) << time;
            EXPECT_EQ(key.scale, sampled->GetScale(time)) << time;
            EXPECT_THAT(key.reserved, ::testing::Each(0)) << time;
        }
    }
}

TEST_F(GeneralAnimationTest, OneKeyHoldsStillAndNoKeyIsIdentity)
{
    // One key gives a zero duration and holds that key at every time.
    TSharedPtr<TGeneralAnimation> one = Load("one.gan", Header(30, 1).Key(MakeKey(3)).str());
    EXPECT_EQ(one->GetDuration(), 0.0f);
    for (const float time : {0.0f, 0.5f, 7.0f})
    {
        EXPECT_EQ(one->GetTranslation(time), MakeKey(3).translation);
        EXPECT_EQ(one->GetRotation(time), MakeKey(3).rotation);
        EXPECT_EQ(one->GetScale(time), MakeKey(3).scale);
    }

    // With no keys, the duration is zero and every time gives the identity.
    TSharedPtr<TGeneralAnimation> none = Load("none.gan", Header(30, 0).str());
    EXPECT_EQ(none->GetDuration(), 0.0f);
    EXPECT_EQ(none->GetTranslation(0.5f), Vec3());
    EXPECT_EQ(none->GetRotation(0.5f), Quaternion());
    EXPECT_EQ(none->GetScale(0.5f), 1.0f);

    // A zero frame rate with two keys also gives zero duration and holds the first key.
    TSharedPtr<TGeneralAnimation> still =
        Load("still.gan", Header(0, 2).Key(MakeKey(1)).Key(MakeKey(2)).str());
    EXPECT_EQ(still->GetDuration(), 0.0f);
    EXPECT_EQ(still->GetTranslation(0.5f), MakeKey(1).translation);
}

TEST_F(GeneralAnimationTest, TagsComeBackExactlyAfterAReload)
{
    // UInt32(3) is the tag count. At 30 frames per second the tag frames 15, 3 and 30 give 0.5,
    // 0.1 and 1.0 s, and both Step tags are grouped under one name in file order, not sorted.
    TSharedPtr<TGeneralAnimation> animation = Load("tags.gan", Header(30, 1)
                                                                   .Key(MakeKey(0))
                                                                   .UInt32(3)
                                                                   .Tag(15, "Step")
                                                                   .Tag(3, "Step")
                                                                   .Tag(30, "Land")
                                                                   .str());
    // An absent tag name gives a null pointer rather than an empty list.
    EXPECT_EQ(animation->GetTagTimes(u"Jump"), nullptr);
    ASSERT_NE(animation->GetTagTimes(u"Step"), nullptr);
    EXPECT_THAT(*animation->GetTagTimes(u"Step"), ElementsAre(0.5f, 0.1f));

    // The lock must be released before Unload. Afterwards the keys and tags are gone, but the
    // frame rate 30 remains.
    animation->LoadUnlock();
    animation->Unload();
    EXPECT_FALSE(animation->IsLoaded());
    EXPECT_EQ(animation->GetTagTimes(u"Step"), nullptr);
    EXPECT_TRUE(animation->GetKeys().empty());
    EXPECT_EQ(animation->GetFrameRate(), 30);

    // Reloading reads the file again and restores the tag times exactly.
    animation->LoadLock();
    EXPECT_THAT(*animation->GetTagTimes(u"Step"), ElementsAre(0.5f, 0.1f));
    EXPECT_THAT(*animation->GetTagTimes(u"Land"), ElementsAre(1.0f));
}

TEST_F(GeneralAnimationTest, CloneIsBlank)
{
    TSharedPtr<TGeneralAnimation> animation = Load("a.gan", Header(30, 1).Key(MakeKey(0)).str());
    // A clone copies nothing from its source, neither manager, file id, keys nor frame rate, yet
    // it can still be saved.
    TSharedPtr<TResource> clone = animation->Clone();
    auto* copy = dynamic_cast<TGeneralAnimation*>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->HasResourceManager());
    EXPECT_TRUE(copy->GetFileID().empty());
    EXPECT_FALSE(copy->IsLoaded());
    EXPECT_TRUE(copy->GetKeys().empty());
    EXPECT_EQ(copy->GetFrameRate(), 0);
    EXPECT_TRUE(copy->IsSavable());
}

TEST_F(GeneralAnimationTest, SavesWhatItLoadedByteForByte)
{
    // Frame 7 at 10 frames per second is 0.7 s, just below that as a float. The saved bytes must
    // still equal the input, so the tag has to come back as frame 7.
    const std::string file = Header(10, 2)
                                 .Key(MakeKey(0))
                                 .Key(MakeKey(1))
                                 .UInt32(2)
                                 .Tag(7, "Note") // 0.7 s, just below as a float
                                 .Tag(1, "Step")
                                 .str();
    TSharedPtr<TGeneralAnimation> animation = Load("a.gan", file);
    // Saving under a new id switches the resource to that id and leaves it unmodified.
    animation->Save(TFileID("copy.gan"));
    EXPECT_EQ(animation->GetFileID().str(), "copy.gan");
    EXPECT_EQ(directory.Read("copy.gan"), file);
    EXPECT_FALSE(animation->IsModified());
}

TEST_F(GeneralAnimationTest, SavesOnlyAsBinary)
{
    directory.Write("a.gan.xml", "<Animations/>");
    TSharedPtr<TGeneralAnimation> animation = manager->GetGeneralAnimation("a.gan.xml");
    try
    {
        // Saving under the current .gan.xml id throws, and the XML file is left as it was.
        animation->Save();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(),
                     "Incorrect file extension. General animation must be saved as binary format. "
                     "Filename must be in correct extension. Please use TResource::Save(const "
                     "TFileID &) to change file ID and save as binary format");
    }
    EXPECT_EQ(directory.Read("a.gan.xml"), "<Animations/>");

    // Never loaded: no keys and no tags.
    animation->Save(TFileID("empty.gan"));
    // An animation that was never loaded saves as a header with frame rate 0 and 0 keys, followed
    // by a zero tag count.
    EXPECT_EQ(directory.Read("empty.gan"), Header(0, 0).UInt32(0).str());
}

TEST_F(GeneralAnimationTest, WrapsLoaderFailuresWithTheFileName)
{
    // The message nests the loader's reason inside one that names the file. The log records where
    // the error was rethrown and gives the reason on its own indented line.
    directory.Write("bad.gan", TFileBytes().HeaderText("Something else").str());
    EXPECT_EQ(LoadError(manager->GetGeneralAnimation("bad.gan")),
              "Error in loading file bad.gan (Error in loading general animation : Invalid file "
              "format: the file does not start with the header text \"VerUzurovud Version\")");
    EXPECT_THAT(log.str(), HasSubstr("re-throwed at: resources/GeneralAnimation.cpp "));
    EXPECT_THAT(log.str(), HasSubstr("\n  Error in loading general animation : Invalid file "
                                     "format: the file does not start"));

    // Malformed XML reports a parse error with its line and column.
    directory.Write("bad.gan.xml", "<Animations><Key/></Animations>");
    EXPECT_THAT(LoadError(manager->GetGeneralAnimation("bad.gan.xml")),
                HasSubstr("Error in loading file bad.gan.xml (Error in loading general animation : "
                          "XML parse error at line 1, column"));

    // A resource built for a name no loader reads fails when it loads.
    directory.Write("a.txt", "x");
    // Constructed directly rather than through the manager's getter, so the failure shows up only
    // at LoadLock.
    TSharedPtr<TGeneralAnimation> text(new TGeneralAnimation(manager.Get(), "a.txt"));
    EXPECT_EQ(LoadError(text), "Unsupported extension of file a.txt");
}

TEST_F(GeneralAnimationTest, LoadsTheXmlFormat)
{
    // Two frames at 4 frames per second give a duration of (2 - 1) / 4 = 0.25 s. The midpoint
    // 0.125 s blends (1, 2, 3) and (3, 2, 1) into (2, 2, 2), and the note at frame 1 lands at 0.25
    // s.
    TSharedPtr<TGeneralAnimation> animation =
        Load("a.gan.xml", "<VerUzurovud Version=\"6\"><Animations>"
                          "<TransformAnimations FrameCount=\"2\" FrameRate=\"4\">"
                          "<Key><Translation>1 2 3</Translation></Key>"
                          "<Key><Translation>3 2 1</Translation></Key>"
                          "</TransformAnimations><Note Frame=\"1\" Value=\"Hit\"/>"
                          "</Animations></VerUzurovud>");
    EXPECT_EQ(animation->GetFrameRate(), 4);
    EXPECT_EQ(animation->GetDuration(), 0.25f);
    EXPECT_EQ(animation->GetTranslation(0.125f), Vec3(2, 2, 2));
    EXPECT_THAT(*animation->GetTagTimes(u"Hit"), ElementsAre(0.25f));
}

} // namespace
} // namespace Resource
} // namespace Quarvo
