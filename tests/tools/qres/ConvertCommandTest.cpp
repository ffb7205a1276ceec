/*
 * Runs the qres convert command on XML resources and on a terrain written through the library,
 * then loads the source and the output with the library's managers over the same temporary
 * directory and compares them. Animation keys, frame rates, durations and offsets must match bit
 * for bit, scene rotations within rounding, and terrain heights within one step of the height
 * range. Further tests check the warning for an offset scale the binary format cannot hold, the
 * refusal of unsupported pairs with exit code 2 and no output, and inputs that fail to load with
 * exit code 1.
 */
#include "ConvertCommand.h"

#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"

#include <Quarvo/Resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace Quarvo
{
namespace Qres
{
namespace
{

using System::TSharedPtr;

// Three keys at 30 frames per second; the notes are written out of frame order and Step appears
// twice, so tag times holding several entries must survive conversion.
const char* const kGeneralXml = R"(<?xml version="1.0"?>
<VerUzurovud Version="6">
<Animations>
<TransformAnimations FrameCount="3" FrameRate="30">
<Key><Translation>1 2 3</Translation><Rotation>0.1 0.2 0.3</Rotation><Scale>2 2 2</Scale></Key>
<Key><Translation>4 5 6</Translation><Rotation>0 0 0</Rotation><Scale>1 1 1</Scale></Key>
<Key><Translation>-1 -2 -3</Translation><Rotation>3 0 0</Rotation><Scale>1 1 1</Scale></Key>
</TransformAnimations>
<Note Frame="1" Value="Step"/><Note Frame="2" Value="Step"/><Note Frame="0" Value="Start"/>
</Animations>
</VerUzurovud>
)";

// The Translation, Rotation and Scale before SkeletalAnimations are the offset; Hips has two keys
// and Spine one, so the key lists differ in length.
const char* const kSkeletalXml = R"(<?xml version="1.0"?>
<VerUzurovud Version="6">
<Animations>
<Translation>1 2 3</Translation><Rotation>0.5 0 0</Rotation><Scale>1</Scale>
<SkeletalAnimations BoneCount="2" FrameRate="30">
<Keys BoneName="Hips" KeyCount="2"><Key><Translation>0 1 0</Translation><Rotation>3 0 0</Rotation><Scale>0.5</Scale></Key><Key><Translation>0 2 0</Translation><Rotation>-3 0 0</Rotation><Scale>1</Scale></Key></Keys>
<Keys BoneName="Spine" KeyCount="1"><Key><Translation>4 5 6</Translation><Rotation>0 0 0</Rotation><Scale>1</Scale></Key></Keys>
</SkeletalAnimations>
<Note Frame="1" Value="Step"/>
</Animations>
</VerUzurovud>
)";

// Box01 and Floor have ParentIndex -1 and Lid is a child of Box01; Box01 carries user properties
// over two lines, an element with attributes and text, and a nested group whose attribute holds
// escaped characters, all of which must come back after a save.
const char* const kSceneXml = R"(<?xml version="1.0" ?>
<VerUzurovud Version="6.1">
<SceneGraph>
<Node Index="0" Name="Box01" ParentIndex="-1" Type="Mesh">
<ObjectTransform>
<Translation>1 2 3</Translation>
<Rotation>0.3 -0.7 1.1</Rotation>
<Scale>2 2 2</Scale>
</ObjectTransform>
<UserDefinedProperties>castShadows = true
layer = 2</UserDefinedProperties>
<Light Color="1 1 1" Range="5">on</Light>
<Group>g<A>x</A><B a="&lt;&amp;&quot;"></B></Group>
</Node>
<Node Index="1" Name="Lid" ParentIndex="0" Type="Mesh">
</Node>
<Node Index="2" Name="Floor" ParentIndex="-1" Type="Dummy">
</Node>
</SceneGraph>
</VerUzurovud>
)";

// Compares the stored bits rather than the values, so 0 and -0 differ and identical NaN bits
// compare equal; a conversion must not change a single bit.
bool SameBits(float a, float b)
{
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool SameBits(const Math::Quaternion& a, const Math::Quaternion& b)
{
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z) && SameBits(a.w, b.w);
}

bool SameBits(const Math::Vec3& a, const Math::Vec3& b)
{
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// Sizes are asserted first, so a length mismatch stops before indexing; each key must match in its
// four reserved values and bitwise in translation, rotation and scale.
void ExpectSameKeys(const std::vector<Resource::TAnimationKey>& a,
                    const std::vector<Resource::TAnimationKey>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_TRUE(std::equal(a[i].reserved, a[i].reserved + 4, b[i].reserved) &&
                    SameBits(a[i].translation, b[i].translation) &&
                    SameBits(a[i].rotation, b[i].rotation) && SameBits(a[i].scale, b[i].scale))
            << "key " << i;
    }
}

template <typename TManager>
TSharedPtr<TManager> ManagerOver(const Testing::TTempDirectory& directory)
{
    // Each call builds a manager over a raw file system rooted at the temporary directory, so
    // resource names are paths relative to it, such as out/walk.gan.
    return TSharedPtr<TManager>(new TManager(
        TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory.Root()))));
}

Testing::TQresRun Convert(const Testing::TTempDirectory& directory, const std::string& in,
                          const std::string& out)
{
    // Both names are joined to the directory's path before they are passed to the command.
    return Testing::RunQres(
        {"convert", (directory.Path() / in).string(), (directory.Path() / out).string()});
}

TEST(ConvertCommandTest, GeneralAnimationXmlToBinaryKeepsEveryValue)
{
    Testing::TTempDirectory directory;
    directory.Write("walk.gan.xml", kGeneralXml);
    // The output's directory is created first; the terrain test shows that converting into a
    // directory that does not exist fails.
    std::filesystem::create_directory(directory.Path() / "out");
    const Testing::TQresRun run = Convert(directory, "walk.gan.xml", "out/walk.gan");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    auto manager = ManagerOver<Resource::TGeneralAnimationManager>(directory);
    auto source = manager->GetGeneralAnimation("walk.gan.xml");
    auto converted = manager->GetGeneralAnimation("out/walk.gan");
    // LoadLock is called on both before any getter reads their data.
    source->LoadLock();
    converted->LoadLock();
    ExpectSameKeys(source->GetKeys(), converted->GetKeys());
    EXPECT_EQ(converted->GetFrameRate(), source->GetFrameRate());
    EXPECT_TRUE(SameBits(converted->GetDuration(), source->GetDuration()));
    // The null check comes before the dereference, so a lost tag fails the assertion instead of
    // crashing.
    for (const char16_t* tag : {u"Step", u"Start"})
    {
        ASSERT_NE(converted->GetTagTimes(tag), nullptr);
        EXPECT_EQ(*converted->GetTagTimes(tag), *source->GetTagTimes(tag));
    }
}

TEST(ConvertCommandTest, SkeletalAnimationXmlToBinaryKeepsEveryValue)
{
    Testing::TTempDirectory directory;
    directory.Write("a/run.san.xml", kSkeletalXml);
    std::filesystem::create_directories(directory.Path() / "b" / "c");
    const Testing::TQresRun run = Convert(directory, "a/run.san.xml", "b/c/run.san");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The offset scale here is 1, so nothing at all is expected on standard error.
    EXPECT_EQ(run.err, "");

    auto manager = ManagerOver<Resource::TSkeletalAnimationManager>(directory);
    auto source = manager->GetSkeletalAnimation("a/run.san.xml");
    auto converted = manager->GetSkeletalAnimation("b/c/run.san");
    source->LoadLock();
    converted->LoadLock();
    EXPECT_EQ(converted->GetBoneNames(), source->GetBoneNames());
    ASSERT_EQ(converted->GetKeyLists().size(), source->GetKeyLists().size());
    for (std::size_t i = 0; i < source->GetKeyLists().size(); ++i)
    {
        ExpectSameKeys(source->GetKeyLists()[i], converted->GetKeyLists()[i]);
    }
    EXPECT_EQ(converted->GetFrameRate(), source->GetFrameRate());
    // Offset scale is left out of the comparison; the next test covers a scale of 2, which
    // produces a warning.
    EXPECT_TRUE(SameBits(converted->GetOffsetTranslation(), source->GetOffsetTranslation()));
    EXPECT_TRUE(SameBits(converted->GetOffsetRotation(), source->GetOffsetRotation()));
    ASSERT_NE(converted->GetTagTimes(u"Step"), nullptr);
    EXPECT_EQ(*converted->GetTagTimes(u"Step"), *source->GetTagTimes(u"Step"));
}

TEST(ConvertCommandTest, AnOffsetScaleTheBinaryFormatCannotHoldIsReported)
{
    Testing::TTempDirectory directory;
    std::string xml = kSkeletalXml;
    // The first <Scale>1</Scale>, 16 characters long, is the offset scale, since it precedes
    // SkeletalAnimations; bone key scales stay as they are.
    xml.replace(xml.find("<Scale>1</Scale>"), 16, "<Scale>2</Scale>");
    directory.Write("run.san.xml", xml);
    const Testing::TQresRun run = Convert(directory, "run.san.xml", "run.san");
    // Conversion still succeeds with exit code 0; the loss is only reported on standard error.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("offset scale"), std::string::npos) << run.err;
}

void ExpectSameElements(const std::vector<Resource::TScene::TElement*>& a,
                        const std::vector<Resource::TScene::TElement*>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i]->GetName(), b[i]->GetName());
        // The scene writer puts a line break after every end tag, which an element with
        // children reads back as its text; only leaf values survive a save unchanged.
        if (a[i]->GetElements().empty())
        {
            EXPECT_EQ(a[i]->GetValue(), b[i]->GetValue());
        }
        // Attributes are compared pairwise by position, so their order must be kept as well.
        ASSERT_EQ(a[i]->GetAttributes().size(), b[i]->GetAttributes().size());
        for (std::size_t j = 0; j < a[i]->GetAttributes().size(); ++j)
        {
            EXPECT_EQ(a[i]->GetAttributes()[j]->GetName(), b[i]->GetAttributes()[j]->GetName());
            EXPECT_EQ(a[i]->GetAttributes()[j]->GetValue(), b[i]->GetAttributes()[j]->GetValue());
        }
        ExpectSameElements(a[i]->GetElements(), b[i]->GetElements());
    }
}

void ExpectSameNodes(const std::vector<Resource::TScene::TNodeElement*>& a,
                     const std::vector<Resource::TScene::TNodeElement*>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i]->GetIndex(), b[i]->GetIndex());
        EXPECT_EQ(a[i]->GetNodeName(), b[i]->GetNodeName());
        EXPECT_EQ(a[i]->GetType(), b[i]->GetType());
        EXPECT_EQ(a[i]->GetUserDefinedProperties(), b[i]->GetUserDefinedProperties());
        const Math::TSrtTransform& x = a[i]->GetTransform();
        const Math::TSrtTransform& y = b[i]->GetTransform();
        EXPECT_TRUE(SameBits(x.translation, y.translation));
        // The rotation is a 3 by 3 matrix held in nine entries.
        for (int k = 0; k < 9; ++k)
        {
            // The file holds angles, so the matrix comes back to within rounding.
            EXPECT_NEAR(x.rotation.m[k], y.rotation.m[k], 1e-5f) << k;
        }
        EXPECT_TRUE(SameBits(x.scale, y.scale));
        ExpectSameElements(a[i]->GetElements(), b[i]->GetElements());
        ExpectSameNodes(a[i]->GetChildren(), b[i]->GetChildren());
    }
}

TEST(ConvertCommandTest, SceneConvertsBetweenItsTwoExtensions)
{
    Testing::TTempDirectory directory;
    directory.Write("level.tmp.xml", kSceneXml);
    // Converting to the other extension and back exercises both directions; each output is
    // compared to the original, not to the step before it.
    ASSERT_EQ(Convert(directory, "level.tmp.xml", "level.scn.xml").exitCode, 0);
    ASSERT_EQ(Convert(directory, "level.scn.xml", "again.tmp.xml").exitCode, 0);

    auto manager = ManagerOver<Resource::TSceneManager>(directory);
    auto source = manager->GetScene("level.tmp.xml");
    source->LoadLock();
    for (const char* name : {"level.scn.xml", "again.tmp.xml"})
    {
        auto converted = manager->GetScene(name);
        converted->LoadLock();
        // Two of the three nodes are roots, Box01 and Floor; Lid is reached through Box01's
        // children in ExpectSameNodes.
        ASSERT_EQ(converted->GetNodeElements().size(), 2u) << name;
        ExpectSameNodes(source->GetNodeElements(), converted->GetNodeElements());
    }
}

TEST(ConvertCommandTest, TerrainGetsANewDescriptionAndRawFileNamedAfterIt)
{
    Testing::TTempDirectory directory;
    {
        // The manager lives only in this block; the source terrain is saved through it, and the
        // block ends before the command runs.
        auto manager = ManagerOver<Resource::TTerrainManager>(directory);
        TSharedPtr<Resource::TTerrain> terrain(new Resource::TTerrain());
        terrain->SetCellSize(2.5f);
        terrain->SetRawFileID("heights.raw");
        // Heights are (x * x - 3 * y) * 1.7 over a 5 by 3 grid, from -10.2 at (0, 2) to 27.2 at
        // (4, 0).
        terrain->GetHeightField().Resize(Math::TSize(5, 3));
        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < 5; ++x)
            {
                terrain->GetHeightField().SetValue(Math::TPoint(x, y),
                                                   static_cast<float>(x * x - 3 * y) * 1.7f);
            }
        }
        terrain->Save(manager.Get(), "hill.ted");
    }
    // Before copy/ exists the conversion fails with exit code 1 and says what does not exist.
    const Testing::TQresRun missingDirectory = Convert(directory, "hill.ted", "copy/valley.ted");
    EXPECT_EQ(missingDirectory.exitCode, 1);
    EXPECT_NE(missingDirectory.err.find("does not exist"), std::string::npos)
        << missingDirectory.err;
    std::filesystem::create_directory(directory.Path() / "copy");
    const Testing::TQresRun run = Convert(directory, "hill.ted", "copy/valley.ted");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The raw file takes the output's base name, valley.raw rather than heights.raw, and the
    // description must begin with that name on its own first line.
    EXPECT_TRUE(std::filesystem::exists(directory.Path() / "copy" / "valley.raw"));
    EXPECT_EQ(directory.Read("copy/valley.ted").rfind("valley.raw\n", 0), 0u)
        << directory.Read("copy/valley.ted");

    auto manager = ManagerOver<Resource::TTerrainManager>(directory);
    auto source = manager->GetTerrain("hill.ted");
    auto converted = manager->GetTerrain("copy/valley.ted");
    source->LoadLock();
    converted->LoadLock();
    ASSERT_EQ(converted->GetSize(), source->GetSize());
    EXPECT_EQ(converted->GetCellSize(), source->GetCellSize());
    EXPECT_EQ(converted->GetMin(), source->GetMin());
    EXPECT_EQ(converted->GetMax(), source->GetMax());
    // One step is the height range split into 65535 parts, here about (27.2 + 10.2) / 65535,
    // roughly 0.00057; each converted height may differ from the source by at most that.
    const float step = (source->GetMax() - source->GetMin()) / 65535.0f;
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 5; ++x)
        {
            const Math::TPoint p(x, y);
            EXPECT_NEAR(converted->GetHeightField().GetValue(p),
                        source->GetHeightField().GetValue(p), step)
                << x << ", " << y;
        }
    }
}

TEST(ConvertCommandTest, UnsupportedPairsAreRefusedAndNothingIsWritten)
{
    Testing::TTempDirectory directory;
    directory.Write("walk.gan.xml", kGeneralXml);
    directory.Write("body.skl.xml", "<x/>");
    // Each case names a reason that the error message must contain.
    const struct
    {
        const char* input;
        const char* output;
        const char* why;
    } cases[] = {
        {"walk.gan.xml", "walk2.gan.xml", "does not write that format"},
        {"walk.gan.xml", "walk.san", "another kind"},
        {"walk.gan.xml", "walk.png", "another kind"},
        {"body.skl.xml", "body2.skl.xml", "skeletons are read-only"},
        {"notes.txt", "notes.gan", "no animation, scene or terrain"},
    };
    for (const auto& c : cases)
    {
        const Testing::TQresRun run = Convert(directory, c.input, c.output);
        EXPECT_EQ(run.exitCode, 2) << c.input << " -> " << c.output;
        EXPECT_NE(run.err.find("cannot convert"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        // Nothing may be created at the output path for any refused pair.
        EXPECT_FALSE(std::filesystem::exists(directory.Path() / c.output)) << c.output;
    }
    // A single argument is a usage error as well.
    EXPECT_EQ(Testing::RunQres({"convert", "only-one.gan"}).exitCode, 2);
}

TEST(ConvertCommandTest, AnInputThatDoesNotLoadFailsWithItsName)
{
    Testing::TTempDirectory directory;
    // An XML file cut off after its opening tags, and a name that is never written, must both fail
    // with exit code 1, name the input on standard error and leave no output file.
    directory.Write("bad.gan.xml", "<VerUzurovud Version=\"6\"><Animations>");
    for (const char* input : {"bad.gan.xml", "missing.gan.xml"})
    {
        const Testing::TQresRun run = Convert(directory, input, "out.gan");
        EXPECT_EQ(run.exitCode, 1) << input;
        EXPECT_NE(run.err.find(input), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(directory.Path() / "out.gan"));
    }
}

} // namespace
} // namespace Qres
} // namespace Quarvo
