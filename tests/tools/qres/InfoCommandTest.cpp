/*
 * Runs the qres info command on resource files and checks both its JSON and its text description
 * of skeletons, animations, scenes and terrains. Helpers join names to a temporary directory,
 * build the argument list with or without --json, and pull number arrays out of parsed JSON. The
 * tests cover the fields of each kind, the indented bone and node trees, bones whose parents form
 * a cycle or point nowhere, failed files reported alongside described ones, and a file served from
 * the directory's archive.
 */
#include "JsonParse.h"
#include "QresFixtures.h"
#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"

#include <Quarvo/Resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{
namespace
{

using Testing::RunQres;
using Testing::TJson;
using Testing::TJsonParser;
using Testing::TQresRun;
using Testing::TTempDirectory;

// Keeps the order of names, which the tests rely on as the order info reports the files in.
std::vector<std::string> Paths(const TTempDirectory& directory,
                               const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names)
    {
        paths.push_back((directory.Path() / name).string());
    }
    return paths;
}

// --json is appended after all the paths.
TQresRun Info(const std::vector<std::string>& paths, bool asJson)
{
    std::vector<std::string> arguments{"info"};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    if (asJson)
    {
        arguments.push_back("--json");
    }
    return RunQres(arguments);
}

// Keeps only the number of each item, in order; an empty array gives an empty vector.
std::vector<double> Numbers(const TJson& array)
{
    std::vector<double> numbers;
    for (const TJson& item : array.items)
    {
        numbers.push_back(item.number);
    }
    return numbers;
}

TEST(InfoCommandTest, JsonDescribesEveryKind)
{
    TTempDirectory directory;
    Testing::WriteEveryKind(directory);
    // The five files are given in this order, and files[0] to files[4] follow it.
    const TQresRun run = Info(
        Paths(directory, {"hero.skl.xml", "walk.gan.xml", "run.san", "level.scn.xml", "hill.ted"}),
        true);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TJson document = TJsonParser::Parse(run.out);
    const TJson& files = document["files"];
    ASSERT_EQ(files.items.size(), 5u);

    const TJson& skeleton = files[0];
    EXPECT_EQ(skeleton["kind"].text, "skeleton");
    EXPECT_EQ(skeleton["boneCount"].number, 3);
    EXPECT_EQ(skeleton["bones"][1]["name"].text, "Spine");
    EXPECT_EQ(skeleton["bones"][0]["parent"].number, -1);
    EXPECT_EQ(skeleton["bones"][2]["parent"].number, 0);

    const TJson& general = files[1];
    EXPECT_EQ(general["kind"].text, "general-animation");
    EXPECT_EQ(general["format"].text, "xml");
    EXPECT_EQ(general["version"].text, "6");
    // The expected values fit a duration of (frameCount - 1) / frameRate: 1 / 4 = 0.25 here and 2
    // / 10 = 0.2 for the skeletal animation.
    EXPECT_EQ(general["frameRate"].number, 4);
    EXPECT_EQ(general["frameCount"].number, 2);
    EXPECT_EQ(general["duration"].number, 0.25);
    EXPECT_EQ(general["tags"][0]["name"].text, "Hit");
    EXPECT_EQ(Numbers(general["tags"][0]["times"]), std::vector<double>{0.25});

    const TJson& skeletal = files[2];
    EXPECT_EQ(skeletal["kind"].text, "skeletal-animation");
    EXPECT_EQ(skeletal["format"].text, "binary");
    EXPECT_EQ(skeletal["version"].text, "6.1");
    EXPECT_EQ(skeletal["frameRate"].number, 10);
    EXPECT_EQ(skeletal["frameCount"].number, 3);
    // EXPECT_NEAR because 0.2 has no exact binary representation.
    EXPECT_NEAR(skeletal["duration"].number, 0.2, 1e-6);
    EXPECT_EQ(skeletal["bones"][1].text, "Spine");
    EXPECT_EQ(Numbers(skeletal["offset"]["translation"]), (std::vector<double>{1, 2, 3}));
    // The offset rotation is a quaternion listed x, y, z, w; 0, 0, 0, 1 is no rotation.
    EXPECT_EQ(Numbers(skeletal["offset"]["rotation"]), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(skeletal["tags"][0]["name"].text, "Step");

    const TJson& scene = files[3];
    EXPECT_EQ(scene["kind"].text, "scene");
    // The ASSERT stops the test if the node count differs, before nodes[0] and nodes[1] are read.
    ASSERT_EQ(scene["nodeCount"].number, 2);
    const TJson& lamp = scene["nodes"][0];
    EXPECT_EQ(lamp["name"].text, "Lamp");
    EXPECT_EQ(lamp["type"].text, "Light");
    EXPECT_EQ(lamp["parent"].number, -1);
    EXPECT_EQ(Numbers(lamp["translation"]), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(lamp["userElements"][0]["name"].text, "Light");
    EXPECT_EQ(lamp["userElements"][0]["value"].text, "bright");
    EXPECT_EQ(lamp["userElements"][0]["attributes"]["Colour"].text, "red");
    const TJson& bulb = scene["nodes"][1];
    EXPECT_EQ(bulb["name"].text, "Bulb");
    EXPECT_EQ(bulb["index"].number, 1);
    EXPECT_EQ(bulb["parent"].number, 0);

    const TJson& terrain = files[4];
    EXPECT_EQ(terrain["kind"].text, "terrain");
    EXPECT_EQ(terrain["size"]["width"].number, 4);
    EXPECT_EQ(terrain["size"]["height"].number, 3);
    EXPECT_EQ(terrain["cellSize"].number, 2);
    EXPECT_EQ(terrain["min"].number, 0);
    EXPECT_EQ(terrain["max"].number, 20);
    EXPECT_EQ(terrain["rawFile"].text, "hill.raw");
}

TEST(InfoCommandTest, TextShowsTheBoneAndNodeTrees)
{
    TTempDirectory directory;
    Testing::WriteEveryKind(directory);
    const TQresRun run = Info(Paths(directory, {"hero.skl.xml", "level.scn.xml"}), false);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Each tree level indents two more spaces; a bone line holds its index and name.
    EXPECT_NE(run.out.find("hero.skl.xml: skeleton\n  bones: 3\n    0 Root\n      1 Spine\n"
                           "      2 Arm\n"),
              std::string::npos)
        << run.out;
    // A node line shows its index, name, type and translation, followed by its user elements as a
    // tag with attributes and then the value; Bulb sits one level under Lamp.
    EXPECT_NE(
        run.out.find("    [0] Lamp (Light) at (1, 2, 3)\n      <Light Colour=\"red\"> bright\n"
                     "      [1] Bulb (Mesh) at (0, 0, 0)\n"),
        std::string::npos)
        << run.out;
}

TEST(InfoCommandTest, BonesInAParentCycleOrWithAStrayParentStillShow)
{
    // A and B name each other as parent; C names a bone that does not exist.
    TTempDirectory directory;
    // Four bones: A and B point at each other, C at index 9, which does not exist, and D at C; the
    // posture gives each bone an entry.
    std::string text = "<VerUzurovud Version=\"6\"><Animations><Bones Count=\"4\">"
                       "<Bone Name=\"A\" ParentIndex=\"1\"/><Bone Name=\"B\" ParentIndex=\"0\"/>"
                       "<Bone Name=\"C\" ParentIndex=\"9\"/><Bone Name=\"D\" ParentIndex=\"2\"/>"
                       "</Bones><Transform><Translation>0 0 0</Translation></Transform>"
                       "<Posture BoneCount=\"4\">";
    for (int i = 0; i < 4; ++i)
    {
        text += "<Bone><Translation>0 0 0</Translation></Bone>";
    }
    directory.Write("odd.skl.xml", text + "</Posture></Animations></VerUzurovud>");
    const TQresRun run = Info(Paths(directory, {"odd.skl.xml"}), false);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Every bone is printed once: C, whose parent does not exist, heads a tree with D under it,
    // and the cycle shows A at the top with B beneath.
    EXPECT_NE(run.out.find("  bones: 4\n    2 C\n      3 D\n    0 A\n      1 B\n"),
              std::string::npos)
        << run.out;
}

TEST(InfoCommandTest, FailuresAreReportedAndTheRestStillDescribed)
{
    TTempDirectory directory;
    Testing::WriteEveryKind(directory);
    directory.Write("broken.skl.xml", "<VerUzurovud><Animations><Bones Count=");
    directory.Write("notes.txt", "text");
    const std::vector<std::string> paths =
        Paths(directory, {"broken.skl.xml", "hill.ted", "missing.gan", "notes.txt"});

    // Text mode describes hill.ted on standard output, keeps the failed files off it, and exits 1.
    const TQresRun text = Info(paths, false);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_NE(text.out.find("hill.ted: terrain"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("broken"), std::string::npos) << text.out;
    // Each failure is named on standard error, and a .txt file gets its own message.
    for (const char* name : {"broken.skl.xml: ", "missing.gan: ", "notes.txt: not a resource file"})
    {
        EXPECT_NE(text.err.find(name), std::string::npos) << name << "\n" << text.err;
    }

    // JSON keeps one entry per path in order, failed ones holding error and no kind.
    const TQresRun json = Info(paths, true);
    EXPECT_EQ(json.exitCode, 1);
    const TJson document = TJsonParser::Parse(json.out);
    ASSERT_EQ(document["files"].items.size(), 4u);
    EXPECT_TRUE(document["files"][0].Has("error"));
    EXPECT_FALSE(document["files"][0].Has("kind"));
    EXPECT_EQ(document["files"][1]["kind"].text, "terrain");
    EXPECT_TRUE(document["files"][2].Has("error"));
    EXPECT_TRUE(document["files"][3].Has("error"));
}

TEST(InfoCommandTest, AFileOnlyInTheDirectoryArchiveIsServedFromIt)
{
    TTempDirectory directory;
    {
        System::TSharedPtr<Resource::TArchiveFileSystem> archive(
            new Resource::TArchiveFileSystem());
        // Only res.pakz is written into the directory; there is no loose walk.gan.xml.
        archive->CreateSourceFile((directory.Path() / "res.pakz").string());
        std::unique_ptr<std::ostream> out = archive->Save("walk.gan.xml", true);
        *out << Testing::kGeneralAnimationXml;
        // The entry stream is released before Reset.
        out.reset();
        archive->Reset();
    }
    // Info is given the loose path, which does not exist, and the file is served from the
    // directory's res.pakz.
    const TQresRun run = Info(Paths(directory, {"walk.gan.xml"}), true);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TJson document = TJsonParser::Parse(run.out);
    EXPECT_EQ(document["files"][0]["kind"].text, "general-animation");
    EXPECT_EQ(document["files"][0]["frameCount"].number, 2);
    EXPECT_EQ(document["files"][0]["version"].text, "6");
}

} // namespace
} // namespace Qres
} // namespace Quarvo
