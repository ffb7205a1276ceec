/*
 * Tests the qres "sample" command by writing small XML animations into a temporary directory,
 * running the built executable with RunQres, and reading its JSON or text output with plain string
 * searches. ArrayAfter pulls the numbers of one JSON array after a key, and ExpectNear compares
 * them within 1e-5. The tests cover interpolation between keys, wrapping of any finite time into
 * the loop, sampling all bones or one, the exit codes and messages for bad input, and the SVG
 * plot, whose curves are counted as polyline elements.
 */
#include "SampleCommand.h"

#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{
namespace
{

// Keys at 10 frames a second: translation (0 0 0), (10 20 30), (20 0 -10); the second key turns
// 90 degrees about y and scales by 3.
const char* const kGeneralXml = R"(<?xml version="1.0"?>
<VerUzurovud Version="6">
<Animations>
<TransformAnimations FrameCount="3" FrameRate="10">
<Key><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation><Scale>1 1 1</Scale></Key>
<Key><Translation>10 20 30</Translation><Rotation>0 1.5707964 0</Rotation><Scale>3 3 3</Scale></Key>
<Key><Translation>20 0 -10</Translation><Rotation>0 0 0</Rotation><Scale>1 1 1</Scale></Key>
</TransformAnimations>
</Animations>
</VerUzurovud>
)";

// Two bones at 4 frames a second with 2 keys each, so the keys lie at 0 and 0.25 s and 0.125 s is
// half way: Hips at (0 2 0), Spine at (6 0 0). Scale is a single number here.
const char* const kSkeletalXml = R"(<?xml version="1.0"?>
<VerUzurovud Version="6">
<Animations>
<SkeletalAnimations BoneCount="2" FrameRate="4">
<Keys BoneName="Hips" KeyCount="2"><Key><Translation>0 1 0</Translation><Rotation>0 0 0</Rotation><Scale>1</Scale></Key><Key><Translation>0 3 0</Translation><Rotation>0 0 0</Rotation><Scale>2</Scale></Key></Keys>
<Keys BoneName="Spine" KeyCount="2"><Key><Translation>4 0 0</Translation><Rotation>0 0 0</Rotation><Scale>1</Scale></Key><Key><Translation>8 0 0</Translation><Rotation>0 0 0</Rotation><Scale>1</Scale></Key></Keys>
</SkeletalAnimations>
</Animations>
</VerUzurovud>
)";

// The numbers of the first JSON array after `"key": ` at or after `from`.
std::vector<double> ArrayAfter(const std::string& json, const std::string& key,
                               std::size_t from = 0)
{
    // The pattern needs exactly one space after the colon, matching the command's JSON layout;
    // when it is not found the empty result makes ExpectNear's size assertion fail.
    std::size_t at = json.find("\"" + key + "\": [", from);
    std::vector<double> values;
    if (at == std::string::npos)
    {
        return values;
    }
    // The array ends at the first ']' after its '[', so only flat arrays of numbers are read.
    at = json.find('[', at) + 1;
    const std::size_t end = json.find(']', at);
    const char* p = json.c_str() + at;
    while (p < json.c_str() + end)
    {
        char* next = nullptr;
        // strtod skips leading blanks; on a character it cannot parse, such as a comma, next
        // equals p and the loop steps one character. "[5, 10, 15]" yields 5, 10, 15.
        const double value = std::strtod(p, &next);
        if (next == p)
        {
            ++p;
            continue;
        }
        values.push_back(value);
        p = next;
    }
    return values;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // ASSERT_EQ in a void helper returns from the helper only; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << i;
    }
}

TEST(SampleCommandTest, GeneralAnimationIsSampledBetweenKeys)
{
    Testing::TTempDirectory directory;
    const std::string file = directory.Write("spin.gan.xml", kGeneralXml).string();
    const Testing::TQresRun run = Testing::RunQres({"sample", file, "--time", "0.05", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // At 0.05 s, half way between keys at 0 and 0.1 s: (0 0 0) to (10 20 30) gives (5 10 15), and
    // the scale goes from 1 to 3 through 2. Half of a quarter turn is 45 degrees, whose quaternion
    // is (0, sin 22.5, 0, cos 22.5).
    ExpectNear(ArrayAfter(run.out, "translation"), {5, 10, 15});
    // Half way to a quarter turn about y.
    ExpectNear(ArrayAfter(run.out, "rotation"), {0, 0.3826834, 0, 0.9238795});
    // Scale must print as one number ending its line.
    EXPECT_NE(run.out.find("\"scale\": 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"time\": 0.05,"), std::string::npos) << "floats print short";
    EXPECT_EQ(run.out.find("\"bone\""), std::string::npos) << "a general animation has no bones";

    // At 0.1 s the sample lies exactly on the second key; the text form pads each label to 13
    // columns.
    const Testing::TQresRun text = Testing::RunQres({"sample", file, "-t", "0.1"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("translation  10 20 30"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("scale        3"), std::string::npos) << text.out;
}

TEST(SampleCommandTest, AnyFiniteTimeIsWrappedIntoTheLoop)
{
    Testing::TTempDirectory directory;
    const std::string file = directory.Write("spin.gan.xml", kGeneralXml).string();
    const Testing::TQresRun back = Testing::RunQres({"sample", file, "-t", "-0.05", "--json"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // Returns -1 when the key is missing, which makes the duration assertion below fail.
    const auto numberAfter = [](const std::string& json, const std::string& key)
    {
        const std::string label = "\"" + key + "\": ";
        const std::size_t at = json.find(label);
        return at == std::string::npos ? -1.0
                                       : std::strtod(json.c_str() + at + label.size(), nullptr);
    };
    const double duration = numberAfter(back.out, "duration");
    ASSERT_GT(duration, 0.1);
    // The reported time keeps the requested negative value; loopTime holds the wrapped one.
    EXPECT_NE(back.out.find("\"time\": -0.05,"), std::string::npos) << back.out;
    // As far before the end of the loop as -0.05 is before its start, and a whole loop later.
    for (const double time : {duration - 0.05, 2 * duration - 0.05, -duration - 0.05})
    {
        const Testing::TQresRun same =
            Testing::RunQres({"sample", file, "--time=" + std::to_string(time), "--json"});
        ASSERT_EQ(same.exitCode, 0) << same.err;
        const std::vector<double> expected = ArrayAfter(same.out, "translation");
        // All three times must give the same translation as -0.05.
        ExpectNear(ArrayAfter(back.out, "translation"), expected);
        EXPECT_NEAR(numberAfter(back.out, "loopTime"), numberAfter(same.out, "loopTime"), 1e-5);
    }
    const Testing::TQresRun text = Testing::RunQres({"sample", file, "--time=-0.05"});
    // The text form also echoes the requested time, followed by the wrapped one in parentheses.
    EXPECT_NE(text.out.find("sampled at -0.05 s ("), std::string::npos) << text.out;
}

TEST(SampleCommandTest, SkeletalAnimationSamplesEveryBoneOrTheNamedOne)
{
    Testing::TTempDirectory directory;
    const std::string file = directory.Write("walk.san.xml", kSkeletalXml).string();
    const Testing::TQresRun all = Testing::RunQres({"sample", file, "--time", "0.125", "--json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // Spine's position is where the second search starts, so that search reads Spine's
    // translation; the first search from the start reads Hips, which is printed first.
    const std::size_t spine = all.out.find("\"bone\": \"Spine\"");
    ASSERT_NE(all.out.find("\"bone\": \"Hips\""), std::string::npos) << all.out;
    ASSERT_NE(spine, std::string::npos) << all.out;
    ExpectNear(ArrayAfter(all.out, "translation"), {0, 2, 0});
    ExpectNear(ArrayAfter(all.out, "translation", spine), {6, 0, 0});

    const Testing::TQresRun one =
        Testing::RunQres({"sample", file, "--time", "0.125", "--bone", "Spine", "--json"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    // With "--bone", no other bone appears anywhere in the output.
    EXPECT_EQ(one.out.find("Hips"), std::string::npos) << one.out;
    ExpectNear(ArrayAfter(one.out, "translation"), {6, 0, 0});
}

TEST(SampleCommandTest, ExitCodes)
{
    Testing::TTempDirectory directory;
    const std::string general = directory.Write("spin.gan.xml", kGeneralXml).string();
    const std::string skeletal = directory.Write("walk.san.xml", kSkeletalXml).string();
    const std::string notes = directory.Write("notes.txt", "text").string();
    // A truncated document: its error must name the file.
    const std::string broken = directory.Write("bad.san.xml", "<VerUzurovud").string();
    // A missing bone on a skeletal animation is a failure (1); asking for a bone on a general
    // animation is a usage error (2). The empty message for "soon" matches any stderr, since
    // find("") returns 0, so only the exit code is checked.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"sample", skeletal, "--time", "0", "--bone", "Tail"}, 1, "no bone named 'Tail'"},
        {{"sample", general, "--time", "0", "--bone", "Hips"}, 2, "no bones"},
        {{"sample", general}, 2, "--time"},
        {{"sample", general, "--time", "soon"}, 2, ""},
        {{"sample", general, "--time", "nan"}, 2, "finite"},
        {{"sample", notes, "--time", "0"}, 1, "not an animation"},
        {{"sample", broken, "--time", "0"}, 1, "bad.san.xml"},
        {{"sample", (directory.Path() / "none.gan").string(), "--time", "0"}, 1, "none.gan"},
    };
    for (const auto& c : cases)
    {
        const Testing::TQresRun run = Testing::RunQres(c.arguments);
        // arguments[1] is the file path, which tells the failing case apart.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[1] << " " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    // The search restarts one character after each match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    {
        ++count;
    }
    return count;
}

TEST(SampleCommandTest, PlotDrawsEveryChannelOfEveryTrack)
{
    Testing::TTempDirectory directory;
    const std::string file = directory.Write("walk.san.xml", kSkeletalXml).string();
    const std::string svg = (directory.Path() / "walk.svg").string();
    const Testing::TQresRun run = Testing::RunQres({"sample", file, "--plot", svg});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With only "--plot", the single line of output confirms the file.
    EXPECT_EQ(run.out, "plot written to " + svg + "\n") << "a plot alone prints no sample";
    const std::string picture = directory.Read("walk.svg");
    // rfind at position 0 matches only a prefix, so the document must start with its XML
    // declaration.
    EXPECT_EQ(picture.rfind("<?xml", 0), 0u);
    EXPECT_NE(picture.find("</svg>\n"), std::string::npos);
    // Two bones, each with 3 + 4 + 1 channels.
    EXPECT_EQ(Count(picture, "<polyline"), 16u);
    EXPECT_EQ(Count(picture, "bone 1: Spine"), 1u);

    ASSERT_EQ(
        Testing::RunQres({"sample", file, "--plot", svg, "--bone", "Hips", "-t", "0"}).exitCode, 0);
    // One bone gives 8 curves; the "-t 0" time marker is drawn as lines, not polylines, so the
    // count is unchanged.
    EXPECT_EQ(Count(directory.Read("walk.svg"), "<polyline"), 8u);
}

TEST(SampleCommandTest, PlotOfAnAnimationWithoutExtentStaysFinite)
{
    Testing::TTempDirectory directory;
    directory.Write("still.gan.xml", R"(<?xml version="1.0"?>
<VerUzurovud Version="6"><Animations><TransformAnimations FrameCount="1" FrameRate="30">
<Key><Translation>1 2 3</Translation><Rotation>0 0 0</Rotation><Scale>1 1 1</Scale></Key>
</TransformAnimations></Animations></VerUzurovud>
)");
    const std::string svg = (directory.Path() / "still.svg").string();
    ASSERT_EQ(
        Testing::RunQres({"sample", (directory.Path() / "still.gan.xml").string(), "--plot", svg})
            .exitCode,
        0);
    const std::string picture = directory.Read("still.svg");
    // A single key still gets 3 + 4 + 1 curves, and no coordinate may print as "nan" or "inf".
    EXPECT_EQ(Count(picture, "<polyline"), 8u);
    EXPECT_EQ(picture.find("nan"), std::string::npos);
    EXPECT_EQ(picture.find("inf"), std::string::npos);
}

} // namespace
} // namespace Qres
} // namespace Quarvo
