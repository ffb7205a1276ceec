/*
 * Tests the XML general animation loader with documents built from small string helpers. Document
 * wraps content in the version root and the Animations element, Section adds a TransformAnimations
 * section with its counts, and Key writes one key with all three values. Every test loads through
 * the fixture's Load, which clears the output containers first and turns a std::runtime_error into
 * its message, and then compares keys, tags and frame rate. Rotations are compared with a
 * quaternion built independently from rotation matrices, and several cases run on both a seekable
 * and an unseekable stream.
 */
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/GeneralAnimationLoader/XMLGeneralAnimationLoader.h>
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
namespace GeneralAnimationLoader
{
namespace
{

using Math::Quaternion;
using Math::Vec3;
using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The exporter's rotation, built as its reader always built it: R2 x R1 x R3, one factor at a time.
Quaternion ExporterRotation(float a, float b, float c)
{
    // The three angles go to different factors: b to the first slot of R1, c to the third slot of
    // R2 and a to the second slot of R3. The tests compare quaternions with EXPECT_EQ, so the
    // loader must arrive at exactly this product.
    const Math::Mat33 r1 = Math::Mat33::Rotation(b, 0.0f, 0.0f);
    const Math::Mat33 r2 = Math::Mat33::Rotation(0.0f, 0.0f, c);
    const Math::Mat33 r3 = Math::Mat33::Rotation(0.0f, a, 0.0f);
    Math::Con3x3f m;
    // The product is formed in two steps, first R2 x R1 and then that result times R3, and this
    // order fixes how the result rounds.
    Math::ETAssign::MMulM(m, r2, r1);
    Math::ETAssign::MMulM(m, m, r3);
    return m.ToQuaternion();
}

std::string Document(const std::string& animations, const std::string& version = "6")
{
    return "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"" + version + "\">\n<Animations>\n" +
           animations + "</Animations>\n</VerUzurovud>\n";
}

std::string Section(int frameCount, int frameRate, const std::string& content)
{
    return "<TransformAnimations FrameCount=\"" + std::to_string(frameCount) + "\" FrameRate=\"" +
           std::to_string(frameRate) + "\">" + content + "</TransformAnimations>\n";
}

std::string Key(const std::string& translation, const std::string& rotation = "0 0 0",
                const std::string& scale = "1 1 1")
{
    return "<Key><Translation>" + translation + "</Translation><Rotation>" + rotation +
           "</Rotation><Scale>" + scale + "</Scale></Key>\n";
}

class XMLGeneralAnimationLoaderTest : public ::testing::Test
{
protected:
    XMLGeneralAnimationLoaderTest()
    {
        // The logger's sink is replaced by null for the duration of the test, and the destructor
        // restores the previous one.
        m_PreviousSink = System::GetDefaultLogger().SetSink(nullptr);
    }
    ~XMLGeneralAnimationLoaderTest() override
    {
        System::GetDefaultLogger().SetSink(m_PreviousSink);
    }

    // Loads `document` into fresh containers; returns the error message, empty on success.
    std::string Load(const std::string& document, bool seekable = true)
    {
        // Clearing first means that a load which writes nothing cannot pass on the results of an
        // earlier load.
        keys.clear();
        tags.clear();
        Testing::TUnseekableBuffer unseekable(document);
        std::istringstream seekableStream(document);
        std::istream unseekableStream(&unseekable);
        try
        {
            loader->LoadStream(seekable ? static_cast<std::istream&>(seekableStream)
                                        : unseekableStream,
                               keys, tags);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return std::string();
    }

    TSharedPtr<TXMLGeneralAnimationLoader> loader{new TXMLGeneralAnimationLoader()};
    TGeneralAnimationLoader::TKeyList keys;
    TGeneralAnimationLoader::TTagTable tags;

private:
    std::streambuf* m_PreviousSink;
};

TEST_F(XMLGeneralAnimationLoaderTest, ReadsKeysAndNotes)
{
    const std::string document = Document(
        "<Note Frame=\"30\" Value=\"Early\"/>" +
        Section(3, 30,
                Key("1 2 3", "0.1 0.2 0.3", "2 0 0") + Key("4 5 6") + Key("-1 -2 -3", "0 0 1")) +
        "<Note Frame=\"15\" Value=\"Step\"/><Note Frame=\"45\" Value=\"Step\"/>\n");
    for (const bool seekable : {true, false})
    {
        ASSERT_EQ(Load(document, seekable), "");
        EXPECT_EQ(loader->GetFrameRate(), 30);
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0].translation, Vec3(1, 2, 3));
        EXPECT_EQ(keys[0].rotation, ExporterRotation(0.1f, 0.2f, 0.3f));
        // A general Scale holds three numbers and only the first becomes the scale, so "2 0 0"
        // gives 2.
        EXPECT_EQ(keys[0].scale, 2.0f);
        EXPECT_EQ(keys[1].translation, Vec3(4, 5, 6));
        EXPECT_EQ(keys[1].rotation, Quaternion());
        EXPECT_EQ(keys[2].rotation, ExporterRotation(0, 0, 1));
        // At 30 frames per second, frames 15 and 45 give times of 0.5 and 1.5.
        EXPECT_THAT(tags[u"Step"], ElementsAre(0.5f, 1.5f));
        // Declared before the section, a note still takes the document's frame rate.
        EXPECT_THAT(tags[u"Early"], ElementsAre(1.0f));
    }
}

TEST_F(XMLGeneralAnimationLoaderTest, AlignsEachRotationWithTheFirstKey)
{
    ASSERT_EQ(
        Load(Document(Section(
            3, 10, Key("0 0 0", "3 0 0") + Key("0 0 0", "-3 0 0") + Key("0 0 0", "2.5 0 0")))),
        "");
    EXPECT_EQ(keys[0].rotation, ExporterRotation(3, 0, 0));
    // The second key's rotation points away from the first key's rotation, so the loader negates
    // it, while the third key keeps its rotation as built. The sign change does not alter the
    // rotation.
    EXPECT_EQ(keys[1].rotation, -ExporterRotation(-3, 0, 0));
    EXPECT_EQ(keys[2].rotation, ExporterRotation(2.5f, 0, 0));
    EXPECT_GE(Math::Dot(keys[0].rotation, keys[1].rotation), 0.0f);
}

TEST_F(XMLGeneralAnimationLoaderTest, ScansValuesAsScanfDoes)
{
    // Each text fills one translation. Accepted texts give their first three numbers, and extra
    // numbers are ignored, as "1 2 3 4" shows. 1e60 overflows to infinity and -1e-60 underflows to
    // negative zero. Rejected texts must fail with the translation message.
    const struct
    {
        const char* text;
        bool accepted;
        Vec3 expected;
    } cases[] = {
        {"1 2 3", true, Vec3(1, 2, 3)},
        {" \n1\t 2\r\n3 ", true, Vec3(1, 2, 3)},
        {"1e1 -2.5E-1 +3.", true, Vec3(10, -0.25f, 3)},
        {"1 2 3 4", true, Vec3(1, 2, 3)},
        {"1-2-3", true, Vec3(1, -2, -3)},
        {"1.2&#53; 2 3", true, Vec3(1.25f, 2, 3)}, // the parser splits the text at the reference
        {"1e60 -1e-60 .5", true, Vec3(HUGE_VALF, -0.0f, 0.5f)},
        {"1,5 2 3", false, Vec3()},
        {"1 2", false, Vec3()},
        {"  ", false, Vec3()},
        {"x 1 2", false, Vec3()},
        {"+-1 2 3", false, Vec3()},
    };
    for (const auto& c : cases)
    {
        const std::string error = Load(Document(
            Section(1, 30, "<Key><Translation>" + std::string(c.text) + "</Translation></Key>")));
        if (c.accepted)
        {
            ASSERT_EQ(error, "") << c.text;
            EXPECT_EQ(keys[0].translation, c.expected) << c.text;
        }
        else
        {
            EXPECT_THAT(error, HasSubstr("Errors in general animation key : translation"))
                << c.text;
        }
    }
}

TEST_F(XMLGeneralAnimationLoaderTest, RejectsValuesThatDoNotScan)
{
    const struct
    {
        const char* key;
        const char* error;
    } cases[] = {
        {"<Rotation>0 1</Rotation>", "Errors in general animation key : rotation"},
        {"<Scale>0.5</Scale>", "Errors in general animation key : scale"},
        {"<Scale>a b c</Scale>", "Errors in general animation key : scale"},
    };
    for (const auto& c : cases)
    {
        const std::string error =
            Load(Document(Section(1, 30, "<Key>" + std::string(c.key) + "</Key>")));
        EXPECT_THAT(error, StartsWith("Error in loading general animation : XML parse error at "
                                      "line 4, column "));
        EXPECT_THAT(error, HasSubstr(c.error));
    }
}

TEST_F(XMLGeneralAnimationLoaderTest, AcceptsVersionSixOnly)
{
    // Version is compared as a number, so "6.0" passes just as "6" does.
    EXPECT_EQ(Load(Document(Section(1, 30, Key("1 2 3")), "6.0")), "");
    EXPECT_THAT(Load(Document(Section(1, 30, Key("1 2 3")), "6.1")),
                HasSubstr("File version is not supported"));
    // Without the exporter's root element nothing is checked.
    EXPECT_EQ(Load("<Animations>" + Section(1, 30, Key("1 2 3")) + "</Animations>"), "");
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(XMLGeneralAnimationLoaderTest, IgnoresEverythingOutsideTheAnimations)
{
    // Content before the first Animations is skipped and unknown elements are ignored. The first
    // closing Animations ends reading, so the second section and the later root with Version 7
    // leave no trace, and one key and rate 30 remain.
    ASSERT_EQ(Load("<VerUzurovud Version=\"6\"><Key><Translation>9 9 9</Translation></Key>"
                   "<Animations>" +
                   Section(1, 30, Key("1 2 3")) +
                   "<Other><Note2 Frame=\"1\"/></Other></Animations>"
                   "<Animations>" +
                   Section(5, 60, Key("4 5 6")) +
                   "</Animations><VerUzurovud Version=\"7\"/></VerUzurovud>"),
              "");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].translation, Vec3(1, 2, 3));
    EXPECT_EQ(loader->GetFrameRate(), 30);
}

TEST_F(XMLGeneralAnimationLoaderTest, MissingKeysAndValuesStayFresh)
{
    // In a section of three with a single partial key, every value that is left out and both keys
    // that are never written keep their default state.
    ASSERT_EQ(Load(Document(Section(3, 30, "<Key><Translation>1 2 3</Translation></Key>"))), "");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].translation, Vec3(1, 2, 3));
    for (const TAnimationKey& key : keys)
    {
        EXPECT_EQ(key.rotation, Quaternion());
        EXPECT_EQ(key.scale, 1.0f);
    }
    EXPECT_EQ(keys[2].translation, Vec3());

    // Without a section there is no frame rate: nothing of the previous load shows through.
    ASSERT_EQ(Load(Document("<Note Frame=\"15\" Value=\"Step\"/>")), "");
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(loader->GetFrameRate(), 0);
    EXPECT_EQ(tags[u"Step"].size(), 1u);
}

TEST_F(XMLGeneralAnimationLoaderTest, RejectsKeysOutsideTheDeclaredList)
{
    // With 200 blank bytes the document is still only a few hundred bytes long, and at six bytes
    // per smallest element that allows a few dozen keys, far below 1000000.
    const std::string filler(200, ' ');
    const struct
    {
        std::string animations;
        const char* error;
    } cases[] = {
        {Section(1, 30, Key("1 2 3") + Key("4 5 6")),
         "Key element beyond the FrameCount of 1 keys"},
        {Section(0, 30, "<Translation>1 2 3</Translation>"),
         "Translation element beyond the FrameCount of 0 keys"},
        {"<Key/>" + Section(1, 30, ""), "Key element before TransformAnimations"},
        {"<Scale>1 1 1</Scale>" + Section(1, 30, ""), "Scale element before TransformAnimations"},
        {Section(-1, 30, ""), "TransformAnimations has a negative FrameCount: -1"},
        {Section(1000000, 30, filler),
         "TransformAnimations has a FrameCount of 1000000, more keys than the document can hold"},
        {"<TransformAnimations FrameCount=\"1\"/>",
         "Missing attribute 'FrameRate' in element 'TransformAnimations'"},
        {"<Note Value=\"a\"/>", "Missing attribute 'Frame' in element 'Note'"},
        {"<Key>", "XML parse error at line"},
    };
    for (const auto& c : cases)
    {
        EXPECT_THAT(Load(Document(c.animations)), HasSubstr(c.error)) << c.animations;
    }
}

TEST_F(XMLGeneralAnimationLoaderTest, ReadsNumbersThatTheParserDeliversInPieces)
{
    // Long enough for the parser to refill its buffers many times, wherever a number falls.
    constexpr int Count = 4000;
    std::string content;
    for (int i = 0; i < Count; ++i)
    {
        // Key i holds translation (i + 0.5, -(i + 0.25), 0.125) and scale i + 0.75; for i = 12
        // that is 12.5, -12.25, 0.125 and 12.75. Parts of a number that arrive in separate
        // character calls must be joined before they are scanned.
        content += Key(std::to_string(i) + ".5 -" + std::to_string(i) + ".25 0.125", "0 0 0",
                       std::to_string(i) + ".75 0 0");
    }
    ASSERT_EQ(Load(Document(Section(Count, 30, content))), "");
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i)
    {
        const auto f = static_cast<float>(i);
        ASSERT_EQ(keys[i].translation, Vec3(f + 0.5f, -(f + 0.25f), 0.125f)) << i;
        ASSERT_EQ(keys[i].scale, f + 0.75f) << i;
    }
}

} // namespace
} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
