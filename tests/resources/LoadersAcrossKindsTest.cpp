// Rules that hold for the loaders of every kind, checked kind by kind through the managers. The
// loaders are process-wide objects shared by all resources of their kind: what one file (or one
// save) leaves in them must not reach the next file. And every XML reader refuses a value element
// without its numbers, whether empty or short.
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/GeneralAnimation.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/AnimationFiles.h"
#include "TestSupport/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Math::Quaternion;
using Math::TSrtTransform;
using Math::Vec3;
using System::TSharedPtr;
using Testing::TFileBytes;
using Testing::TTempDirectory;

// Reduces a transform to one comparable line, such as "t=1,2,3 turned s=2.5". Only whether a
// rotation exists is kept, not its value, so the expected strings stay short.
std::string Describe(const Vec3& translation, bool turned, float scale)
{
    std::ostringstream text;
    text << "t=" << translation.x << "," << translation.y << "," << translation.z
         << (turned ? " turned" : " unturned") << " s=" << scale;
    return text.str();
}

// The rotation counts as turned if any of its nine matrix entries differs exactly from a
// default-constructed Con3x3f.
std::string Describe(const TSrtTransform& transform)
{
    const Math::Con3x3f identity;
    bool turned = false;
    for (int i = 0; i < 9; ++i)
    {
        turned = turned || transform.rotation.m[i] != identity.m[i];
    }
    return Describe(transform.translation, turned, transform.scale);
}

// How a file of each kind is loaded through its manager, and what of it a loader could carry
// over to the next file.
using TDescriber = std::function<std::string(const TSharedPtr<TFileSystem>&, const TFileID&)>;

// Each describer builds a fresh manager on every call, so no manager cache links two loads. Only
// the process-wide loaders can carry state from one file to the next.
std::string DescribeSkeleton(const TSharedPtr<TFileSystem>& fileSystem, const TFileID& id)
{
    TSharedPtr<TSkeletonManager> manager(new TSkeletonManager(fileSystem));
    TSharedPtr<TSkeleton> skeleton = manager->GetSkeleton(id);
    skeleton->LoadLock();
    // at(0) throws if the posture is empty, so a missing bone surfaces as an exception instead of
    // undefined access.
    return Describe(skeleton->GetPosture().at(0));
}

std::string DescribeScene(const TSharedPtr<TFileSystem>& fileSystem, const TFileID& id)
{
    TSharedPtr<TSceneManager> manager(new TSceneManager(fileSystem));
    TSharedPtr<TScene> scene = manager->GetScene(id);
    scene->LoadLock();
    // Only the first node's transform is described; every scene document here has exactly one
    // node.
    return Describe(scene->GetNodeElements().at(0)->GetTransform());
}

std::string DescribeSkeletalAnimation(const TSharedPtr<TFileSystem>& fileSystem, const TFileID& id)
{
    TSharedPtr<TSkeletalAnimationManager> manager(new TSkeletalAnimationManager(fileSystem));
    TSharedPtr<TSkeletalAnimation> animation = manager->GetSkeletalAnimation(id);
    animation->LoadLock();
    // The offset rotation counts as turned when it differs from a default Quaternion. The frame
    // rate is appended so the frame rate can be checked for leftovers too.
    return Describe(animation->GetOffsetTranslation(),
                    !(animation->GetOffsetRotation() == Quaternion()),
                    animation->GetOffsetScale()) +
           " fps=" + std::to_string(animation->GetFrameRate());
}

std::string DescribeGeneralAnimation(const TSharedPtr<TFileSystem>& fileSystem, const TFileID& id)
{
    TSharedPtr<TGeneralAnimationManager> manager(new TGeneralAnimationManager(fileSystem));
    TSharedPtr<TGeneralAnimation> animation = manager->GetGeneralAnimation(id);
    animation->LoadLock();
    return "fps=" + std::to_string(animation->GetFrameRate());
}

// A skeleton with one root bone. Tests insert the object Transform between SkeletonStart and
// SkeletonEnd, whose posture holds one empty Bone.
const char* const SkeletonStart = "<VerUzurovud Version=\"6\"><Animations><Bones Count=\"1\">"
                                  "<Bone Name=\"Root\" ParentIndex=\"-1\"/></Bones>";
const char* const SkeletonEnd = "<Posture BoneCount=\"1\"><Bone/></Posture></Animations>"
                                "</VerUzurovud>";
const char* const SceneStart = "<VerUzurovud Version=\"6\"><SceneGraph>"
                               "<Node Index=\"0\" ParentIndex=\"-1\" Name=\"A\" Type=\"Mesh\">";
const char* const SceneEnd = "</Node></SceneGraph></VerUzurovud>";
// A translation of 1 2 3, a nonzero rotation and a scale of 2.5. These are the values a first file
// sets, which the second file of a pair must not inherit.
const char* const LocalTransform =
    "<Translation>1 2 3</Translation><Rotation>0.5 0 0</Rotation><Scale>2.5</Scale>";

// Builds a binary skeletal animation: header text, three translation floats, then the floats 0 0 0
// 1, which the expected strings show as unturned. After those come the frame rate and two zero
// unsigned values.
std::string SkeletalBinary(const Vec3& translation, int frameRate)
{
    return TFileBytes()
        .HeaderText("VerUzurovud Version 6.1")
        .Float(translation.x)
        .Float(translation.y)
        .Float(translation.z)
        .Float(0)
        .Float(0)
        .Float(0)
        .Float(1)
        .Int32(frameRate)
        .UInt32(0)
        .UInt32(0)
        .str();
}

// Builds a binary general animation: header text, the frame rate, then one zero unsigned value.
std::string GeneralBinary(int frameRate)
{
    return TFileBytes().HeaderText("VerUzurovud Version 6.0").Int32(frameRate).UInt32(0).str();
}

class LoadersAcrossKindsTest : public ::testing::Test
{
protected:
    // Setting a null sink silences the default logger for the test; the previous sink is kept so
    // the destructor can restore it.
    LoadersAcrossKindsTest() { m_PreviousSink = System::GetDefaultLogger().SetSink(nullptr); }
    // The binary loader is a singleton, so a scale left at 3 by one test would change every later
    // binary load in the process.
    ~LoadersAcrossKindsTest() override
    {
        // The loaders outlive the test: leave them as a fresh process has them.
        BinaryLoader()->SetLocalScale(1.0f);
        System::GetDefaultLogger().SetSink(m_PreviousSink);
    }

    // The loader is looked up through any name ending in ".san", because the registry chooses by
    // suffix.
    static TSharedPtr<SkeletalAnimationLoader::TSkeletalAnimationLoader> BinaryLoader()
    {
        return SkeletalAnimationLoader::TSkeletalAnimationLoaderManager::GetSingleton().FindLoader(
            "x.san");
    }

    TTempDirectory directory;
    // Members are initialized in declaration order, so the directory exists before the file system
    // is rooted at it.
    TSharedPtr<TFileSystem> fileSystem{new TRawFileSystem(directory.Root())};

private:
    std::streambuf* m_PreviousSink;
};

TEST_F(LoadersAcrossKindsTest, AFileWithoutAValueGetsTheDefaultNotThePreviousFilesValue)
{
    // Each case loads a first file that sets values, then a second file of the same kind that sets
    // none or its own. The second must show defaults or its own values, never the first file's
    // values.
    const struct
    {
        const char* label;
        TDescriber describe;
        std::string firstName, first, firstLoaded;
        std::string secondName, second, secondLoaded;
    } cases[] = {
        {"skeleton", DescribeSkeleton, "a.skl.xml",
         std::string(SkeletonStart) +
             "<Transform><Translation>1 2 3</Translation><Rotation>0.5 0 0</Rotation></Transform>" +
             SkeletonEnd,
         "t=1,2,3 turned s=1", "b.skl.xml",
         std::string(SkeletonStart) + "<Transform/>" + SkeletonEnd, "t=0,0,0 unturned s=1"},
        {"scene", DescribeScene, "a.scn.xml",
         std::string(SceneStart) +
             "<ObjectTransform><Translation>1 2 3</Translation><Rotation>0.5 0 0</Rotation>"
             "<Scale>2.5 2.5 2.5</Scale></ObjectTransform>" +
             SceneEnd,
         "t=1,2,3 turned s=2.5", "b.scn.xml",
         std::string(SceneStart) + "<ObjectTransform/>" + SceneEnd, "t=0,0,0 unturned s=1"},
        {"skeletal animation XML", DescribeSkeletalAnimation, "a.san.xml",
         std::string("<Animations>") + LocalTransform +
             "<SkeletalAnimations BoneCount=\"0\" FrameRate=\"24\"/></Animations>",
         "t=1,2,3 turned s=2.5 fps=24", "b.san.xml", "<Animations/>", "t=0,0,0 unturned s=1 fps=0"},
        {"skeletal animation XML, then binary", DescribeSkeletalAnimation, "c.san.xml",
         std::string("<Animations>") + LocalTransform +
             "<SkeletalAnimations BoneCount=\"0\" FrameRate=\"24\"/></Animations>",
         "t=1,2,3 turned s=2.5 fps=24", "c.san", SkeletalBinary(Vec3(4, 5, 6), 10),
         "t=4,5,6 unturned s=1 fps=10"},
        {"general animation XML", DescribeGeneralAnimation, "a.gan.xml",
         "<Animations><TransformAnimations FrameCount=\"1\" FrameRate=\"24\"><Key/>"
         "</TransformAnimations></Animations>",
         "fps=24", "b.gan.xml", "<Animations/>", "fps=0"},
        {"general animation binary", DescribeGeneralAnimation, "a.gan", GeneralBinary(24), "fps=24",
         "b.gan", GeneralBinary(30), "fps=30"},
    };
    // All cases share one directory, but each case uses its own file names, so no case reads
    // another case's file.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        directory.Write(c.firstName, c.first);
        directory.Write(c.secondName, c.second);
        // The first load must succeed with its values before the second runs; otherwise the loader
        // would hold nothing that could leak.
        EXPECT_EQ(c.describe(fileSystem, c.firstName), c.firstLoaded);
        EXPECT_EQ(c.describe(fileSystem, c.secondName), c.secondLoaded);
    }
}

// Saving to a ".san" name goes through the shared binary loader, so the test checks that the saved
// animation's 2.5 scale does not stay in that loader.
TEST_F(LoadersAcrossKindsTest, SavingAnAnimationLeavesNothingForTheNextBinaryLoad)
{
    directory.Write("scaled.san.xml", std::string("<Animations>") + LocalTransform +
                                          "<SkeletalAnimations BoneCount=\"1\" FrameRate=\"24\">"
                                          "<Keys BoneName=\"Hips\" KeyCount=\"1\"><Key/></Keys>"
                                          "</SkeletalAnimations></Animations>");
    directory.Write("other.san", SkeletalBinary(Vec3(4, 5, 6), 10));
    TSharedPtr<TSkeletalAnimationManager> manager(new TSkeletalAnimationManager(fileSystem));
    TSharedPtr<TSkeletalAnimation> scaled = manager->GetSkeletalAnimation("scaled.san.xml");
    scaled->LoadLock();
    // ASSERT stops the test if the XML scale was not read, because everything below depends on the
    // animation carrying a scale other than 1.
    ASSERT_EQ(scaled->GetOffsetScale(), 2.5f);

    scaled->Save(TFileID("scaled.san"));
    // A binary file loaded after the save must still get scale 1.
    EXPECT_EQ(DescribeSkeletalAnimation(fileSystem, "other.san"), "t=4,5,6 unturned s=1 fps=10");
    // The saved file holds the animation's own offset; its format has no scale.
    EXPECT_EQ(DescribeSkeletalAnimation(fileSystem, "scaled.san"), "t=1,2,3 turned s=1 fps=24");

    // A scale the caller gives the binary loader is what every binary load gets, saves or not.
    BinaryLoader()->SetLocalScale(3.0f);
    // The scale the caller set must apply to every binary load.
    EXPECT_EQ(DescribeSkeletalAnimation(fileSystem, "other.san"), "t=4,5,6 unturned s=3 fps=10");
    scaled->Save(TFileID("again.san"));
    // A save must keep the caller's 3, neither overwriting it with the animation's 2.5 nor
    // resetting it to 1.
    EXPECT_EQ(BinaryLoader()->GetLocalScale(), 3.0f);
    EXPECT_EQ(DescribeSkeletalAnimation(fileSystem, "other.san"), "t=4,5,6 unturned s=3 fps=10");
}

// The XML sets scale 2.5 and a bone name too long to write. The save then fails partway, and the
// binary loader must still hold its default scale afterwards.
TEST_F(LoadersAcrossKindsTest, AFailedSaveLeavesTheBinaryLoaderAsItWas)
{
    // The format holds bone names of at most 255 characters: writing this one fails.
    directory.Write("long.san.xml", "<Animations><Scale>2.5</Scale>"
                                    "<SkeletalAnimations BoneCount=\"1\" FrameRate=\"24\">"
                                    "<Keys BoneName=\"" +
                                        std::string(300, 'x') +
                                        "\" KeyCount=\"0\"/></SkeletalAnimations></Animations>");
    directory.Write("other.san", SkeletalBinary(Vec3(4, 5, 6), 10));
    TSharedPtr<TSkeletalAnimationManager> manager(new TSkeletalAnimationManager(fileSystem));
    TSharedPtr<TSkeletalAnimation> animation = manager->GetSkeletalAnimation("long.san.xml");
    animation->LoadLock();
    // The failed save is expected to throw std::runtime_error; any other exception type escapes
    // EXPECT_THROW's match.
    EXPECT_THROW(animation->Save(TFileID("long.san")), std::runtime_error);
    // Scale 1 here shows the failure path did not leave the animation's 2.5 in the loader.
    EXPECT_EQ(DescribeSkeletalAnimation(fileSystem, "other.san"), "t=4,5,6 unturned s=1 fps=10");
}

TEST_F(LoadersAcrossKindsTest, EveryXMLReaderRefusesAnEmptyOrShortValue)
{
    // Puts the value element inside the posture Bone and leaves the object Transform empty, so
    // only the bone reader can fail.
    const std::string skeletonBone = std::string(SkeletonStart) +
                                     "<Transform/><Posture BoneCount=\"1\"><Bone>%</Bone>"
                                     "</Posture></Animations></VerUzurovud>";
    const struct
    {
        const char* label;
        TDescriber load;
        const char* name;
        std::string document; // % stands for the value element
        std::vector<std::string> elements;
        std::string message;
        // Defaults to false; only the skeletal animation readers, whose Scale holds one number,
        // set it.
        bool oneNumberScale = false;
    } readers[] = {
        {"skeleton, object transform",
         DescribeSkeleton,
         "a.skl.xml",
         std::string(SkeletonStart) + "<Transform>%</Transform>" + SkeletonEnd,
         {"Translation", "Rotation"},
         "Errors in local transform : "},
        {"skeleton, posture",
         DescribeSkeleton,
         "a.skl.xml",
         skeletonBone,
         {"Translation", "Rotation"},
         "Errors in bone transform : "},
        {"scene",
         DescribeScene,
         "a.scn.xml",
         std::string(SceneStart) + "<ObjectTransform>%</ObjectTransform>" + SceneEnd,
         {"Translation", "Rotation", "Scale"},
         "Errors in local transform : "},
        {"general animation",
         DescribeGeneralAnimation,
         "a.gan.xml",
         "<Animations><TransformAnimations FrameCount=\"1\" FrameRate=\"24\"><Key>%</Key>"
         "</TransformAnimations></Animations>",
         {"Translation", "Rotation", "Scale"},
         "Errors in general animation key : "},
        {"skeletal animation, local transform",
         DescribeSkeletalAnimation,
         "a.san.xml",
         "<Animations>%<SkeletalAnimations BoneCount=\"0\" FrameRate=\"24\"/></Animations>",
         {"Translation", "Rotation", "Scale"},
         "Errors in local transform : ",
         true},
        {"skeletal animation, key",
         DescribeSkeletalAnimation,
         "a.san.xml",
         "<Animations><SkeletalAnimations BoneCount=\"1\" FrameRate=\"24\">"
         "<Keys BoneName=\"A\" KeyCount=\"1\"><Key>%</Key></Keys></SkeletalAnimations>"
         "</Animations>",
         {"Translation", "Rotation", "Scale"},
         "Errors in bone transform : ",
         true},
    };
    for (const auto& reader : readers)
    {
        for (const std::string& element : reader.elements)
        {
            // Three forms count as empty: an open and close pair, a self-closing tag, and
            // whitespace only. Each must be refused.
            std::vector<std::string> values = {"<" + element + "></" + element + ">",
                                               "<" + element + "/>",
                                               "<" + element + "> \n\t</" + element + ">"};
            // A skeletal animation's scale is one number: no text is shorter but an empty one.
            if (!(element == "Scale" && reader.oneNumberScale))
            {
                // "1 2" is short for an element that needs three numbers, but it would not be
                // short for a one-number scale, so that combination is skipped.
                values.push_back("<" + element + ">1 2</" + element + ">");
            }
            std::string word = element;
            // Lowercases the first letter to match the error message, so "Translation" becomes
            // "translation". This relies on every element name starting with an uppercase A to Z
            // letter.
            word[0] = static_cast<char>(word[0] - 'A' + 'a');
            for (const std::string& value : values)
            {
                std::string document = reader.document;
                // Only the first '%' is replaced; each document holds exactly one.
                document.replace(document.find('%'), 1, value);
                SCOPED_TRACE(std::string(reader.label) + ": " + value);
                // The same file name is rewritten for each value. This works because each load
                // builds a new manager.
                directory.Write(reader.name, document);
                try
                {
                    reader.load(fileSystem, reader.name);
                    // Reaching this line means the reader accepted a bad value, which counts as a
                    // failure.
                    ADD_FAILURE() << "loaded";
                }
                catch (const std::runtime_error& e)
                {
                    // The error must contain the reader's prefix followed by the element's
                    // lowercased name, for example "Errors in bone transform : rotation".
                    EXPECT_THAT(e.what(), ::testing::HasSubstr(reader.message + word));
                }
            }
        }
    }
}

} // namespace
} // namespace Resource
} // namespace Quarvo
