#include "AnimationPlot.h"

#include "QresRunner.h"
#include "SvgDocument.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{
namespace
{

using Testing::TSvgDocument;
using Testing::TSvgElement;

// Five keys at 10 fps (0.4 s) with the tags "Footstep" at frame 1 and "Hit" at frame 3. The
// rotation turns 170 degrees about y, then to -170 degrees: the same turn onwards by 20 degrees,
// whose quaternion lies on the other side of the first one's.
const char* const kTurnXml = R"(<?xml version="1.0"?>
<VerUzurovud Version="6">
<Animations>
<TransformAnimations FrameCount="5" FrameRate="10">
<Key><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation><Scale>1 1 1</Scale></Key>
<Key><Translation>-2 1 0</Translation><Rotation>0 2.9670597 0</Rotation><Scale>1 1 1</Scale></Key>
<Key><Translation>-4 2 0</Translation><Rotation>0 -2.9670597 0</Rotation><Scale>2 2 2</Scale></Key>
<Key><Translation>-2 3 5</Translation><Rotation>0.3 -0.4 1.2</Rotation><Scale>1 1 1</Scale></Key>
<Key><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation><Scale>1 1 1</Scale></Key>
</TransformAnimations>
<Note Frame="1" Value="Footstep"/>
<Note Frame="3" Value="Hit"/>
</Animations>
</VerUzurovud>
)";

struct TPlot
{
    std::string svg;
    int exitCode = -1;
    std::string err;
};

TPlot Plot(const Testing::TTempDirectory& directory, std::vector<std::string> extra)
{
    const std::string file = directory.Write("turn.gan.xml", kTurnXml).string();
    const std::string svg = (directory.Path() / "turn.svg").string();
    std::vector<std::string> arguments = {"sample", file, "--plot", svg};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const Testing::TQresRun run = Testing::RunQres(arguments);
    return {run.exitCode == 0 ? directory.Read("turn.svg") : "", run.exitCode, run.err};
}

const TSvgElement& Channel(const std::vector<TSvgElement>& polylines, const std::string& id)
{
    const auto found =
        std::find_if(polylines.begin(), polylines.end(),
                     [&](const TSvgElement& e) { return e.Get("data-channel") == id; });
    if (found == polylines.end())
    {
        throw std::runtime_error("no channel " + id);
    }
    return *found;
}

// The largest step between neighbouring points of a curve, as a share of the panel's height.
double LargestStep(const TSvgElement& polyline, double panelHeight)
{
    const auto points = Testing::PolylinePoints(polyline);
    double largest = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        largest = std::max(largest, std::fabs(points[i].second - points[i - 1].second));
    }
    return largest / panelHeight;
}

TEST(AnimationPlotTest, ChannelsKeysTagsAndTheTimeMarkerAreDrawn)
{
    Testing::TTempDirectory directory;
    const TPlot plot = Plot(directory, {"--time", "0.65"});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    const TSvgDocument svg(plot.svg);

    // One track: translation, rotation and scale panels, each framed by a white plot area.
    const std::vector<TSvgElement> areas = svg.All("rect", "fill", "white");
    ASSERT_EQ(areas.size(), 3u);
    const double left = areas[0].Number("x");
    const double width = areas[0].Number("width");
    const auto x = [&](double time) { return left + width * time / 0.4; };

    // Every channel in its own dash pattern within its panel, so that overlapping curves stay
    // apart in black and white too.
    const std::vector<TSvgElement> channels = svg.All("polyline", "class", "channel");
    ASSERT_EQ(channels.size(), 8u);
    std::set<std::string> rotationDashes;
    for (const char* axis : {"x", "y", "z", "w"})
    {
        rotationDashes.insert(
            Channel(channels, std::string("rotation.") + axis).Get("stroke-dasharray"));
    }
    EXPECT_EQ(rotationDashes.size(), 4u);

    // A dot on every curve at each of the five keys, the middle one on the key's value.
    const std::vector<TSvgElement> keys = svg.All("circle", "class", "key");
    EXPECT_EQ(keys.size(), 5u * 8u);
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [&](const TSvgElement& key)
                            { return std::fabs(key.Number("cx") - x(0.2)) < 0.01; }));

    // The tags through every panel at their times, named once; the time marker wrapped into
    // the loop (0.65 s is 0.25 s into the second loop).
    const std::vector<TSvgElement> tags = svg.All("line", "class", "tag");
    ASSERT_EQ(tags.size(), 2u * 3u);
    std::set<long> tagXs;
    for (const TSvgElement& tag : tags)
    {
        tagXs.insert(std::lround(tag.Number("x1") * 100));
    }
    EXPECT_EQ(tagXs, (std::set<long>{std::lround(x(0.1) * 100), std::lround(x(0.3) * 100)}));
    const std::vector<TSvgElement> marker = svg.All("line", "class", "time-marker");
    ASSERT_EQ(marker.size(), 3u);
    EXPECT_NEAR(marker[0].Number("x1"), x(0.25), 0.01);
    std::set<std::string> texts;
    for (const TSvgElement& text : svg.All("text"))
    {
        texts.insert(text.text);
    }
    for (const char* wanted : {"Footstep", "Hit", "t = 0.65 s", "time (s)"})
    {
        EXPECT_EQ(texts.count(wanted), 1u) << wanted;
    }

    // The translation runs from -4 to 5: a zero line, and round ticks.
    EXPECT_FALSE(svg.All("line", "class", "zero").empty());
    EXPECT_EQ(texts.count("-4"), 1u);
    EXPECT_EQ(texts.count("0.2"), 1u) << "time ticks every 0.1 s or 0.2 s";
}

TEST(AnimationPlotTest, EveryLabelLiesInsideThePicture)
{
    Testing::TTempDirectory directory;
    // A marker near the loop's end, where its label must turn to the left.
    const TPlot plot = Plot(directory, {"--time", "0.399"});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    const TSvgDocument svg(plot.svg);
    const TSvgElement& root = svg.Elements().front();
    ASSERT_EQ(root.name, "svg");
    const double width = root.Number("width");
    const double height = root.Number("height");
    for (const TSvgElement& text : svg.All("text"))
    {
        // Sans-serif text is at most about 0.6 em a character wide.
        const double size = text.Number("font-size");
        const double extent = 0.6 * size * static_cast<double>(text.text.size());
        const std::string anchor = text.Get("text-anchor");
        const double start = text.Number("x") - (anchor == "end"      ? extent
                                                 : anchor == "middle" ? extent / 2
                                                                      : 0.0);
        EXPECT_GE(start, 0.0) << text.text;
        EXPECT_LE(start + extent, width) << text.text;
        EXPECT_GE(text.Number("y") - size, 0.0) << text.text;
        EXPECT_LE(text.Number("y"), height) << text.text;
    }
}

TEST(AnimationPlotTest, RotationsAreDrawnWithoutSignFlips)
{
    Testing::TTempDirectory directory;
    for (const bool euler : {false, true})
    {
        const TPlot plot = Plot(directory, euler ? std::vector<std::string>{"--euler"}
                                                 : std::vector<std::string>{});
        ASSERT_EQ(plot.exitCode, 0) << plot.err;
        const TSvgDocument svg(plot.svg);
        const double panelHeight = svg.All("rect", "fill", "white")[1].Number("height");
        const std::vector<TSvgElement> channels = svg.All("polyline", "class", "channel");
        ASSERT_EQ(channels.size(), euler ? 7u : 8u);
        EXPECT_EQ(plot.svg.find("Euler angles in degrees") != std::string::npos, euler);
        // Turning on from 170 to 190 degrees: no curve leaps across the panel, although the
        // sampled quaternion changes sides and the Euler angles pass +-180 degrees.
        for (const char* axis : {"x", "y", "z"})
        {
            EXPECT_LT(LargestStep(Channel(channels, std::string("rotation.") + axis), panelHeight),
                      0.2)
                << axis << (euler ? " (Euler)" : "");
        }
    }
}

TEST(AnimationPlotTest, EulerAnglesReadBackTheXmlFormatsAngles)
{
    Testing::TTempDirectory directory;
    directory.Write("turn.gan.xml", kTurnXml);
    System::TSharedPtr<Resource::TGeneralAnimationManager> manager(
        new Resource::TGeneralAnimationManager(System::TSharedPtr<Resource::TFileSystem>(
            new Resource::TRawFileSystem(directory.Root()))));
    System::TSharedPtr<Resource::TGeneralAnimation> animation =
        manager->GetGeneralAnimation("turn.gan.xml");
    animation->LoadLock();
    // Key 3 is written as the angles 0.3, -0.4 and 1.2 radians.
    const Math::Vec3 angles = EulerDegrees(animation->GetRotation(0.3f));
    animation->LoadUnlock();
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    EXPECT_NEAR(angles.x, 0.3 * kDegrees, 1e-3);
    EXPECT_NEAR(angles.y, -0.4 * kDegrees, 1e-3);
    EXPECT_NEAR(angles.z, 1.2 * kDegrees, 1e-3);

    const Math::Vec3 quarter =
        EulerDegrees(Math::Quaternion::FromAxisAngle(Math::Vec3(0, 0, 1), 1.5707964f));
    EXPECT_NEAR(quarter.x, 0.0, 1e-3);
    EXPECT_NEAR(quarter.y, 0.0, 1e-3);
    EXPECT_NEAR(quarter.z, 90.0, 1e-3);
}

TEST(AnimationPlotTest, EulerNeedsAPlot)
{
    Testing::TTempDirectory directory;
    const std::string file = directory.Write("turn.gan.xml", kTurnXml).string();
    const Testing::TQresRun run = Testing::RunQres({"sample", file, "--time", "0", "--euler"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--plot"), std::string::npos) << run.err;
}

} // namespace
} // namespace Qres
} // namespace Quarvo
