// qres export and qres import, run as users run them.
#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"
#include "interchange/InterchangeTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quarvo
{
namespace Qres
{
namespace
{

using Testing::RunQres;
using Testing::TQresRun;
using Testing::TTempDirectory;

// Example data directory from the build macro, with a trailing slash so that file names can be
// appended directly.
const std::string kData = QUARVO_EXAMPLE_DATA "/";

TEST(InterchangeCommandsTest, ExportThenImportGivesBackTheFiles)
{
    TTempDirectory work;
    const std::string asset = (work.Path() / "hero.glb").string();
    // Five inputs of different kinds go into one .glb asset in the temporary directory, and
    // `--terrain-step 4` is passed along with island.ted.
    const TQresRun exported = RunQres({"export", kData + "hero.skl.xml", kData + "hero_walk.san",
                                       kData + "door.gan", kData + "level.scn.xml",
                                       kData + "island.ted", "--terrain-step", "4", "-o", asset});
    // ASSERT stops the test on a failed export, because the import below reads the asset that
    // export should have written; standard error is printed to show why it failed.
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "");

    const std::string out = (work.Path() / "out").string();
    const TQresRun imported = RunQres({"import", asset, "-o", out, "--fps", "16"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // Each listed name must both exist under out and appear in the import's standard output.
    for (const char* file : {"hero.skl.xml", "hero_walk.san", "door.gan", "level.scn.xml"})
    {
        EXPECT_TRUE(std::filesystem::exists(work.Path() / "out" / file)) << file;
        EXPECT_NE(imported.out.find(file), std::string::npos) << imported.out;
    }
    // The written files load: qres info reads each of them.
    const TQresRun info = RunQres({"info", out + "/hero_walk.san", out + "/hero.skl.xml"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("LeftFoot"), std::string::npos);

    // Again: the files exist, nothing is written without --force.
    const auto before = std::filesystem::last_write_time(work.Path() / "out" / "door.gan");
    const TQresRun again = RunQres({"import", asset, "-o", out});
    // Without `--force`, existing outputs make import fail with exit code 1 and a message that
    // names the option.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_EQ(std::filesystem::last_write_time(work.Path() / "out" / "door.gan"), before);
    // With `--force`, the same import succeeds over the files that are already there.
    EXPECT_EQ(RunQres({"import", asset, "-o", out, "--force"}).exitCode, 0);
}

TEST(InterchangeCommandsTest, ExportWarnsAboutBonesMissingFromTheSkeleton)
{
    TTempDirectory work;
    // The skeleton holds only "Head", so the bones of hero_walk.san are missing from it.
    work.Write("one.skl.xml", Testing::OneBoneSkeletonXml("Head"));
    const TQresRun run = RunQres({"export", kData + "hero_walk.san", "--skeleton",
                                  work.Root() + "one.skl.xml", "-o", work.Root() + "walk.gltf"});
    // Bones missing from the skeleton cost only a warning on standard error; the exit code stays
    // 0.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: hero_walk: bone 'Hips' is not in skeleton"), std::string::npos)
        << run.err;
}

TEST(InterchangeCommandsTest, BadCommandLinesAndInputs)
{
    TTempDirectory work;
    // The JSON has an empty array element, so any JSON parser rejects it; Write returns the file's
    // path.
    const std::string bad = work.Write("bad.gltf", "{\"asset\": [1, 2,,]}").string();
    // Each row gives the arguments, the expected exit code and text that standard error must
    // contain: 2 for a bad option value or output name, 1 for an input that cannot be read.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"export", kData + "door.gan", "-o", work.Root() + "door.obj"}, 2, ".glb or .gltf"},
        {{"export", kData + "island.ted", "--terrain-step", "0", "-o", work.Root() + "i.glb"},
         2,
         "--terrain-step"},
        {{"export", kData + "res.pakz", "-o", work.Root() + "x.glb"}, 1, "res.pakz: not a"},
        {{"export", kData + "broken/truncated.san", "-o", work.Root() + "x.glb"},
         1,
         "truncated.san"},
        {{"import", bad, "-o", work.Root() + "out"}, 1, bad + ": malformed JSON"},
        {{"import", work.Root() + "missing.glb", "-o", work.Root() + "out"}, 1, "missing.glb"},
        {{"import", bad, "-o", work.Root() + "out", "--fps", "0"}, 2, "--fps"},
    };
    for (const auto& c : cases)
    {
        // The second argument, the input path, labels any failing expectation.
        SCOPED_TRACE(c.arguments[1]);
        const TQresRun run = RunQres(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Nothing was written by the failures.
    EXPECT_FALSE(std::filesystem::exists(work.Path() / "out"));
    EXPECT_FALSE(std::filesystem::exists(work.Path() / "x.glb"));
}

} // namespace
} // namespace Qres
} // namespace Quarvo
