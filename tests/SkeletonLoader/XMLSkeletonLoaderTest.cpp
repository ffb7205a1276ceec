/*
 * Tests the XML skeleton loader. TSkeletonDocument holds a valid two-bone document in replaceable
 * parts, and each test overwrites one part to reach a single behaviour. The fixture's Load feeds
 * the text through an in-memory stream into LoadStream and returns the runtime_error message, or
 * an empty string on success. The fixture also holds a captured log for its whole lifetime, so the
 * logging test can read what the loader wrote. The tests cover bone names and parents, the posture
 * list whose entry 0 is the object transform, version acceptance, which sections are read, numbers
 * split across parser calls, error messages, reset between files and LoadFile.
 */
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/SkeletonLoader/XMLSkeletonLoader.h>

#include "Math/MathTestHelpers.h"
#include "TestSupport/CapturedLog.h"
#include "TestSupport/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{
namespace
{

using Math::Con3x3f;
using Math::Mat33;
using Math::TSrtTransform;
using Math::Vec3;
using MathTest::MatrixNear;
using MathTest::VecNear;
using System::TSharedPtr;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The parts of a skeleton document, each replaceable by a test.
struct TSkeletonDocument
{
    // Version 6 is the only accepted version; AcceptsVersionSixOnly replaces it to test its
    // neighbours.
    std::string Version = "6";
    std::string Bones = "<Bones Count=\"2\">\n"
                        "<Bone Name=\"Root\" ParentIndex=\"-1\"/>\n"
                        "<Bone Name=\"Arm\" ParentIndex=\"0\"/>\n"
                        "</Bones>\n";
    // Only a translation and zero angles: the object transform becomes posture entry 0 and
    // GetLocalTransform.
    std::string Transform = "<Transform>\n"
                            "<Translation>1 2 3</Translation>\n"
                            "<Rotation>0 0 0</Rotation>\n"
                            "</Transform>\n";
    // The first posture Bone's 9 9 9 is overwritten by the object transform, and the second Bone
    // has no Scale, so its scale reads as 1.
    std::string Posture = "<Posture BoneCount=\"2\">\n"
                          "<Bone>\n<Translation>9 9 9</Translation>\n</Bone>\n"
                          "<Bone>\n<Translation>4 5 6</Translation>\n"
                          "<Rotation>0 0 0</Rotation>\n</Bone>\n"
                          "</Posture>\n";

    std::string Text() const
    {
        return "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"" + Version +
               "\">\n<Animations>\n" + Bones + Transform + Posture +
               "</Animations>\n</VerUzurovud>\n";
    }
};

class XMLSkeletonLoaderTest : public ::testing::Test
{
protected:
    // Loads `text`; returns the error message, empty on success.
    std::string Load(const std::string& text)
    {
        std::istringstream stream(text);
        try
        {
            // The bones and posture vectors are fixture members, so a second Load in the same test
            // fills the same containers again.
            loader->LoadStream(stream, bones, posture);
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return std::string();
    }

    // Collects what the loader logs during the test; LogsTheCatchSiteOfAFailure reads it back
    // through Text.
    Testing::TCapturedLog log;
    TSharedPtr<TXMLSkeletonLoader> loader{new TXMLSkeletonLoader()};
    std::vector<TSkeleton::TBone> bones;
    std::vector<TSrtTransform> posture;
};

TEST_F(XMLSkeletonLoaderTest, ReadsBonesObjectTransformAndPosture)
{
    ASSERT_EQ(Load(TSkeletonDocument().Text()), "");

    ASSERT_EQ(bones.size(), 2u);
    EXPECT_TRUE(bones[0].name == u"Root");
    EXPECT_EQ(bones[0].parentIndex, -1);
    EXPECT_TRUE(bones[1].name == u"Arm");
    EXPECT_EQ(bones[1].parentIndex, 0);

    // Entry 0 is the object transform whatever the first posture Bone said.
    ASSERT_EQ(posture.size(), 2u);
    // The first posture Bone gave 9 9 9, but entry 0 holds the object transform's 1 2 3.
    EXPECT_EQ(posture[0].translation, Vec3(1, 2, 3));
    EXPECT_EQ(loader->GetLocalTransform().translation, Vec3(1, 2, 3));
    EXPECT_EQ(posture[1].translation, Vec3(4, 5, 6));
    // A posture bone read from the document is flagged as changed.
    EXPECT_TRUE(posture[1].changed);
    EXPECT_EQ(posture[1].scale, 1.0f);
    // Three zero angles are exactly the identity.
    for (int i = 0; i < 9; ++i)
    {
        // The matrix is compared exactly, element by element, because three zero angles must give
        // no rounding at all.
        EXPECT_EQ(posture[1].rotation.m[i], Con3x3f().m[i]) << i;
    }
    // The loader reports type 0 and claims the "skl.xml" extension.
    EXPECT_EQ(loader->GetRealType(), 0);
    EXPECT_THAT(loader->GetExtensions(), ::testing::ElementsAre("skl.xml"));
}

TEST_F(XMLSkeletonLoaderTest, RotationAnglesAreAboutXYAndZInTextOrder)
{
    TSkeletonDocument document;
    document.Transform =
        "<Transform><Translation>0 0 0</Translation><Rotation>0.3 -0.7 1.1</Rotation></Transform>";
    // The first posture Bone is left empty because entry 0 is replaced by the object transform
    // anyway.
    document.Posture = "<Posture BoneCount=\"2\"><Bone/>"
                       "<Bone><Rotation>1.5707963 0 0</Rotation></Bone>"
                       "</Posture>";
    // A rotation "x y z" is built as Rz(z) Ry(y) Rx(x), so the x angle acts on a vector first.
    ASSERT_EQ(Load(document.Text()), "");

    // R = Rz(1.1) Ry(-0.7) Rx(0.3).
    const Con3x3f expected =
        Mat33::RotationZ(1.1f) * Mat33::RotationY(-0.7f) * Mat33::RotationX(0.3f);
    // MatrixNear allows for rounding in the three-matrix product.
    EXPECT_TRUE(MatrixNear(posture[0].rotation, expected));
    // A quarter turn about x takes the y axis to the z axis.
    EXPECT_TRUE(VecNear(posture[1].rotation * Vec3(0, 1, 0), Vec3(0, 0, 1)));
}

TEST_F(XMLSkeletonLoaderTest, AcceptsVersionSixOnly)
{
    const struct
    {
        const char* version;
        bool accepted;
    } cases[] = {{"6", true}, {"6.000001", true}, {"6.0", true}, {"6.1", false}, {"5", false}};
    for (const auto& c : cases)
    {
        TSkeletonDocument document;
        document.Version = c.version;
        const std::string error = Load(document.Text());
        if (c.accepted)
        {
            EXPECT_EQ(error, "") << c.version;
        }
        else
        {
            EXPECT_THAT(error, StartsWith("Error in loading skeleton : XML parse error at line 2"))
                << c.version;
            EXPECT_THAT(error, HasSubstr("File version is not supported")) << c.version;
        }
    }
}

TEST_F(XMLSkeletonLoaderTest, ReadsOnlyTheFirstAnimationsSection)
{
    // No version check without VerUzurovud; a Bones list before Animations and everything after
    // the first Animations (even a wrong version) are ignored.
    const std::string text =
        "<Root><Bones Count=\"5\"><Bone Name=\"Early\" ParentIndex=\"3\"/></Bones>"
        "<Animations>" +
        TSkeletonDocument().Bones + TSkeletonDocument().Transform + TSkeletonDocument().Posture +
        "</Animations><VerUzurovud Version=\"1\"/><Animations><Bones Count=\"1\"/></Animations>"
        "</Root>";
    ASSERT_EQ(Load(text), "");
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_TRUE(bones[0].name == u"Root");
    EXPECT_EQ(posture.size(), 2u);
}

TEST_F(XMLSkeletonLoaderTest, GathersNumbersThatTheParserDeliversInPieces)
{
    // Character references and CDATA sections split a text into several parser calls.
    TSkeletonDocument document;
    // &#46; is a period and &#32; a space, and the CDATA section appends .25, so the text reads
    // "1.5 2 3.25" only if the pieces are joined before parsing.
    document.Transform = "<Transform><Translation>1&#46;5 2&#32;3<![CDATA[.25]]></Translation>"
                         "<Rotation>0 0 0</Rotation></Transform>";
    ASSERT_EQ(Load(document.Text()), "");
    EXPECT_EQ(posture[0].translation, Vec3(1.5f, 2.0f, 3.25f));
}

TEST_F(XMLSkeletonLoaderTest, DescribesEveryBrokenDocument)
{
    // Takes a copy of the default document, applies one change to it and returns the text, so each
    // case breaks exactly one part.
    const auto with = [](auto change)
    {
        TSkeletonDocument document;
        change(document);
        return document.Text();
    };
    const struct
    {
        const char* label;
        std::string text;
        const char* message;
    } cases[] = {
        {"short local translation",
         with([](auto& d)
              { d.Transform = "<Transform><Translation>1 2</Translation></Transform>"; }),
         "Errors in local transform : translation"},
        {"empty local rotation",
         with([](auto& d) { d.Transform = "<Transform><Rotation></Rotation>\n</Transform>"; }),
         "Errors in local transform : rotation"},
        {"short bone translation",
         with(
             [](auto& d)
             {
                 d.Posture = "<Posture BoneCount=\"1\"><Bone><Translation>1 "
                             "2</Translation></Bone></Posture>";
             }),
         "Errors in bone transform : translation"},
        {"bad bone rotation",
         with(
             [](auto& d) {
                 d.Posture =
                     "<Posture BoneCount=\"1\"><Bone><Rotation>1,2,3</Rotation></Bone></Posture>";
             }),
         "Errors in bone transform : rotation"},
        {"bone before bones",
         with([](auto& d) { d.Bones = "<Bone Name=\"A\" ParentIndex=\"-1\"/>"; }),
         "Bone before Bones"},
        {"more bones than count",
         with(
             [](auto& d)
             {
                 d.Bones = "<Bones Count=\"1\"><Bone Name=\"A\" ParentIndex=\"-1\"/>"
                           "<Bone Name=\"B\" ParentIndex=\"0\"/></Bones>";
             }),
         "More Bone elements than the Count of Bones (1)"},
        {"negative count", with([](auto& d) { d.Bones = "<Bones Count=\"-1\"/>"; }),
         "Negative Count of Bones: -1"},
        {"huge count", with([](auto& d) { d.Bones = "<Bones Count=\"2000000000\"/>"; }),
         "Count of Bones is above the limit of 65536: 2000000000"},
        {"negative bone count", with([](auto& d) { d.Posture = "<Posture BoneCount=\"-3\"/>"; }),
         "Negative BoneCount of Posture: -3"},
        {"bone transform before posture",
         with([](auto& d) { d.Posture = "<Bone><Translation>1 2 3</Translation></Bone>"; }),
         "Bone transform before Posture"},
        {"more posture bones than bone count",
         with(
             [](auto& d)
             {
                 d.Posture = "<Posture BoneCount=\"1\"><Bone/><Bone><Translation>1 2 3"
                             "</Translation></Bone></Posture>";
             }),
         "More posture Bone elements than the BoneCount of Posture (1)"},
        {"empty posture", with([](auto& d) { d.Posture = "<Posture BoneCount=\"0\"/>"; }),
         "No posture entry at the end of Animations"},
        {"no posture", with([](auto& d) { d.Posture = ""; }),
         "No posture entry at the end of Animations"},
        {"missing count", with([](auto& d) { d.Bones = "<Bones/>"; }),
         "Missing attribute 'Count' in element 'Bones'"},
        {"missing parent index",
         with([](auto& d) { d.Bones = "<Bones Count=\"1\"><Bone Name=\"A\"/></Bones>"; }),
         "Missing attribute 'ParentIndex' in element 'Bone'"},
        {"missing version", "<VerUzurovud/>", "Missing attribute 'Version'"},
    };
    for (const auto& c : cases)
    {
        const std::string error = Load(c.text);
        EXPECT_THAT(error, StartsWith("Error in loading skeleton : XML parse error at line "))
            << c.label;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.label;
    }
}

// The rotation read from the first file must not survive into the second, which gives only a
// translation.
TEST_F(XMLSkeletonLoaderTest, EachFileStartsFromTheDefaultObjectTransform)
{
    TSkeletonDocument rotated;
    rotated.Transform = "<Transform><Rotation>0 0 1</Rotation></Transform>";
    ASSERT_EQ(Load(rotated.Text()), "");
    // The first file must really be rotated; otherwise the test could not tell a reset from
    // leftover state.
    ASSERT_FALSE(MatrixNear(posture[0].rotation, Con3x3f()));

    // A file that gives only a translation must not inherit the rotation read before.
    ASSERT_EQ(Load(TSkeletonDocument().Text()), "");
    EXPECT_TRUE(MatrixNear(posture[0].rotation, Con3x3f()));
    EXPECT_TRUE(MatrixNear(loader->GetLocalTransform().rotation, Con3x3f()));
}

TEST_F(XMLSkeletonLoaderTest, LogsTheCatchSiteOfAFailure)
{
    Load("<VerUzurovud Version=\"7\"/>");
    // The log starts with the catch site and then gives the parse error on an indented line.
    EXPECT_THAT(log.Text(), StartsWith("Exception is catched and re-throwed at: "
                                       "SkeletonLoader/XMLSkeletonLoader.cpp "));
    EXPECT_THAT(log.Text(), HasSubstr("\n  XML parse error at line 1"));
}

TEST_F(XMLSkeletonLoaderTest, LoadFileReadsANamedFile)
{
    Testing::TTempDirectory directory;
    // TTempDirectory supplies a directory for the test file.
    const std::string path = directory.Write("hero.skl.xml", TSkeletonDocument().Text()).string();
    loader->LoadFile(path.c_str(), bones, posture);
    EXPECT_EQ(bones.size(), 2u);

    const std::string missing = (directory.Path() / "none.skl.xml").string();
    try
    {
        loader->LoadFile(missing.c_str(), bones, posture);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        // A file that cannot be opened is reported with its path and without the parse-error
        // prefix.
        EXPECT_EQ(error.what(), "Cannot open file " + missing);
    }
}

} // namespace
} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo
