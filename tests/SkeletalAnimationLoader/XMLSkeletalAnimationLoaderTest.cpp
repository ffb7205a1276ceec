/*
 * Tests the XML skeletal animation loader by building documents from small string helpers, loading
 * them through a fixture and checking what the loader reports. Document wraps a body in the
 * versioned root and the Animations element, while Section, Bone and Key nest the
 * SkeletalAnimations, Keys and Key elements inside it. The fixture's Load clears the three output
 * containers, parses from an in-memory stream and returns the runtime_error message, or an empty
 * string on success, so every test asserts on text. The fixture also silences the default logger
 * for its lifetime and restores the previous sink when it is destroyed.
 */
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/XMLSkeletalAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/AnimationFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{
namespace
{

using Math::Quaternion;
using Math::Vec3;
using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Expected quaternion for a Rotation text "a b c": the first two angles go to Mat33::Rotation
// swapped, as (b, a, c), and the matrix is then converted, so tests compare against the same
// conversion the loader is expected to apply.
Quaternion ExporterRotation(float a, float b, float c)
{
    return Math::Mat33::Rotation(b, a, c).ToQuaternion();
}

// The version defaults to "6", which is accepted; RejectsWhatItCannotRead passes "6.1" to reach
// the unsupported-version error.
std::string Document(const std::string& animations, const std::string& version = "6")
{
    return "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"" + version + "\">\n<Animations>\n" +
           animations + "</Animations>\n</VerUzurovud>\n";
}

std::string Section(int boneCount, int frameRate, const std::string& content)
{
    return "<SkeletalAnimations BoneCount=\"" + std::to_string(boneCount) + "\" FrameRate=\"" +
           std::to_string(frameRate) + "\">\n" + content + "</SkeletalAnimations>\n";
}

std::string Bone(const std::string& name, int keyCount, const std::string& keys)
{
    return "<Keys BoneName=\"" + name + "\" KeyCount=\"" + std::to_string(keyCount) + "\">" + keys +
           "</Keys>\n";
}

// With the defaults, Key("0 1 0") is a pure translation: zero rotation angles and a scale of 1.
std::string Key(const std::string& translation, const std::string& rotation = "0 0 0",
                const std::string& scale = "1")
{
    return "<Key><Translation>" + translation + "</Translation><Rotation>" + rotation +
           "</Rotation><Scale>" + scale + "</Scale></Key>";
}

class XMLSkeletalAnimationLoaderTest : public ::testing::Test
{
protected:
    XMLSkeletalAnimationLoaderTest()
    {
        // SetSink returns the sink it replaces, which is kept for the destructor; a null sink
        // drops output, so the failing documents below log nothing into the test output.
        m_PreviousSink = System::GetDefaultLogger().SetSink(nullptr);
    }
    ~XMLSkeletalAnimationLoaderTest() override
    {
        System::GetDefaultLogger().SetSink(m_PreviousSink);
    }

    std::string Load(const std::string& document)
    {
        // The outputs are cleared so that each Load checks only the results of its own document.
        names.clear();
        keys.clear();
        tags.clear();
        std::istringstream stream(document);
        // Only std::runtime_error is turned into a message; any other exception escapes and fails
        // the test.
        try
        {
            loader->LoadStream(stream, names, keys, tags);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return std::string();
    }

    // gtest builds a fresh fixture for each test, so every test starts with a new loader and its
    // default local transform.
    TSharedPtr<TXMLSkeletalAnimationLoader> loader{new TXMLSkeletalAnimationLoader()};
    TSkeletalAnimationLoader::TBoneNames names;
    TSkeletalAnimationLoader::TKeyLists keys;
    TSkeletalAnimationLoader::TTagTable tags;

private:
    std::streambuf* m_PreviousSink;
};

// Every value read here is checked: the local transform, the frame rate, both bones in document
// order, the keys of each bone and the note turned into a tag.
TEST_F(XMLSkeletalAnimationLoaderTest, ReadsTheLocalTransformBonesAndNotes)
{
    ASSERT_EQ(
        Load(Document("<Translation>1 2 3</Translation><Rotation>0.5 0 0</Rotation>"
                      "<Scale>2</Scale>" +
                      Section(2, 20,
                              Bone("Hips", 2, Key("0 1 0", "0.1 0.2 0.3", "0.5") + Key("0 2 0")) +
                                  Bone("Spine", 1, Key("4 5 6"))) +
                      "<Note Frame=\"10\" Value=\"Step\"/>")),
        "");
    EXPECT_EQ(loader->GetLocalTranslation(), Vec3(1, 2, 3));
    EXPECT_EQ(loader->GetLocalRotation(), ExporterRotation(0.5f, 0, 0));
    EXPECT_EQ(loader->GetLocalScale(), 2.0f);
    EXPECT_EQ(loader->GetFrameRate(), 20);
    EXPECT_THAT(names, ElementsAre(u"Hips", u"Spine"));
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_EQ(keys[0].size(), 2u);
    EXPECT_EQ(keys[0][0].translation, Vec3(0, 1, 0));
    EXPECT_EQ(keys[0][0].rotation, ExporterRotation(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(keys[0][0].scale, 0.5f);
    EXPECT_EQ(keys[0][1].translation, Vec3(0, 2, 0));
    EXPECT_EQ(keys[1][0].translation, Vec3(4, 5, 6));
    // Frame 10 at a FrameRate of 20 is stored as 10 / 20 = 0.5, so tags hold the frame divided by
    // the frame rate.
    EXPECT_THAT(tags[u"Step"], ElementsAre(0.5f));
}

// q and -q stand for the same rotation; the loader may flip a key's sign so that it lies on the
// same side as the first key of its own bone.
TEST_F(XMLSkeletalAnimationLoaderTest, AlignsRotationsWithTheFirstKeyOfTheirOwnBone)
{
    ASSERT_EQ(
        Load(Document(Section(2, 10,
                              Bone("A", 2, Key("0 0 0", "3 0 0") + Key("0 0 0", "-3 0 0")) +
                                  Bone("B", 2, Key("0 0 0", "-3 0 0") + Key("0 0 0", "-3 0 0"))))),
        "");
    // Bone A's second key, -3 0 0, comes out negated because it is compared with A's first key, 3
    // 0 0.
    EXPECT_EQ(keys[0][1].rotation, -ExporterRotation(-3, 0, 0));
    // Bone B's keys agree with B's first key, whatever bone A's first key says.
    EXPECT_EQ(keys[1][0].rotation, ExporterRotation(-3, 0, 0));
    EXPECT_EQ(keys[1][1].rotation, ExporterRotation(-3, 0, 0));
}

// The loader starts with a non-identity local transform so the test can show that loading replaces
// it.
TEST_F(XMLSkeletalAnimationLoaderTest, MissingKeysStayFreshAndMissingLocalValuesAreTheIdentity)
{
    loader->SetLocalTranslation(Vec3(7, 8, 9));
    loader->SetLocalRotation(Quaternion(0, 0, 1, 0));
    loader->SetLocalScale(3.0f);
    // KeyCount is 3 but only two Key elements follow, and BoneCount is 2 with only one Keys
    // element.
    ASSERT_EQ(Load(Document(Section(2, 30, Bone("A", 3, Key("1 1 1") + Key("2 2 2"))))), "");
    ASSERT_EQ(keys[0].size(), 3u);
    // The third key was never written, so it keeps a default key's zero translation, identity
    // rotation and scale 1.
    EXPECT_EQ(keys[0][2].translation, Vec3());
    EXPECT_EQ(keys[0][2].rotation, Quaternion());
    EXPECT_EQ(keys[0][2].scale, 1.0f);
    // Fewer Keys than bones: the rest have no name and no keys.
    EXPECT_THAT(names, ElementsAre(u"A", u""));
    EXPECT_TRUE(keys[1].empty());
    // The document carries no local transform: it is the identity, whatever the loader held.
    EXPECT_EQ(loader->GetLocalTranslation(), Vec3());
    EXPECT_EQ(loader->GetLocalRotation(), Quaternion());
    EXPECT_EQ(loader->GetLocalScale(), 1.0f);
    EXPECT_EQ(loader->GetFrameRate(), 30);
}

// Each case pairs a broken document with a fragment of the message it must produce; the common
// prefix is checked once in the loop.
TEST_F(XMLSkeletalAnimationLoaderTest, RejectsWhatItCannotRead)
{
    // The filler gives the size-limited cases a body of 200 spaces; in the last case bone A's
    // KeyCount of 60 is accepted and only bone B's is reported.
    const std::string filler(200, ' ');
    const struct
    {
        std::string document;
        const char* error;
    } cases[] = {
        {Document(Section(1, 30, Bone("A", 1, Key("0 0 0", "0 0 0", "abc")))),
         "Errors in bone transform : scale"},
        {Document(Section(1, 30, Bone("A", 1, Key("0 0")))),
         "Errors in bone transform : translation"},
        {Document("<Rotation>1 2</Rotation>" + Section(0, 30, "")),
         "Errors in local transform : rotation"},
        {Document("<Scale> </Scale>"), "Errors in local transform : scale"},
        {Document(Section(0, 30, ""), "6.1"), "File version is not supported"},
        {Document(Section(1, 30, Bone("A", 0, "") + Bone("B", 0, ""))),
         "Keys element beyond the BoneCount of 1 bones"},
        {Document(Section(1, 30, Bone("A", 1, Key("0 0 0") + Key("0 0 0")))),
         "Key element beyond the KeyCount of 1 keys of bone 'A'"},
        {Document(Section(1, 30, "<Key/>")), "Key element before the first Keys element"},
        {Document(Section(1, 30, "<Translation>1 2 3</Translation>")),
         "Translation element before the first Keys element"},
        {Document("<Key/>"), "Key element before SkeletalAnimations"},
        {Document(Bone("A", 1, "")), "Keys element before SkeletalAnimations"},
        {Document(Section(-2, 30, "")), "negative BoneCount: -2"},
        {Document(Section(1, 30, Bone("A", -1, ""))), "negative KeyCount: -1"},
        {Document(Section(100000, 30, filler)),
         "BoneCount of 100000, more bones than the document can hold"},
        {Document(Section(2, 30, Bone("A", 60, filler) + Bone("B", 60, filler))),
         "Keys of bone 'B' has a KeyCount of 60, more keys than the document can hold"},
    };
    for (const auto& c : cases)
    {
        const std::string error = Load(c.document);
        // Every failure is reported with the loader's prefix followed by the XML line where
        // parsing stopped.
        EXPECT_THAT(error, StartsWith("Error in loading skeletal animation : XML parse error at "
                                      "line "))
            << c.document;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.document;
    }
}

} // namespace
} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo
