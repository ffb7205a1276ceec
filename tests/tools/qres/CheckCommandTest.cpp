/*
 * Runs the qres check command over temporary data directories and asserts on its JSON report and
 * its text output. Fixtures write loose resources, broken files, unrelated files and archives,
 * built either through the library's archive file system or by the zip helper. Each test then runs
 * the command and reads failures, per-kind counts, archive entry counts, skipped files and cache
 * figures from the parsed report. The tests cover archive entries shadowed by loose files, the
 * naming of entries, the cache budget, exit codes, entries whose names climb out of the archive's
 * directory, and temporaries of saves.
 */
#include "JsonParse.h"
#include "QresFixtures.h"
#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ZipTools.h"

#include <Quarvo/Resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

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

// Writes `entries` (name, content) into a new archive at `path` through the library.
void WriteArchive(const std::filesystem::path& path,
                  const std::vector<std::pair<std::string, std::string>>& entries)
{
    System::TSharedPtr<Resource::TArchiveFileSystem> archive(new Resource::TArchiveFileSystem());
    archive->CreateSourceFile(path.string());
    for (const auto& [name, content] : entries)
    {
        // Each entry's stream is a unique_ptr local to the loop body, so it is destroyed before
        // the next Save and before Reset runs on the archive.
        std::unique_ptr<std::ostream> out = archive->Save(name, true);
        *out << content;
    }
    archive->Reset();
}

// Every kind at the top, broken files below broken/, an unsupported file, and an archive in
// sub/ with a good entry, a broken one, and one that a loose file shadows. The terrain's raw
// file is not supported by itself and is skipped.
void WriteDataDirectory(const TTempDirectory& directory)
{
    Testing::WriteEveryKind(directory);
    directory.Write("readme.txt", "not a resource");
    // Three broken inputs: skeleton XML cut off inside an attribute, a skeletal animation holding
    // only a header line, and a terrain description naming a raw file that is never written.
    directory.Write("broken/cut.skl.xml", "<VerUzurovud><Animations><Bones Count=");
    directory.Write("broken/short.san", "VerUzurovud Version 6.1");
    directory.Write("broken/lost.ted", "RawFile none.raw\n");
    // This loose file shares its name with an archive entry below whose content is not an
    // animation; the test expects no failure for that name, so the loose file is the one read.
    directory.Write("sub/shadowed.gan.xml", Testing::kGeneralAnimationXml);
    // Of the three entries only packed.gan.xml and bad.gan count as archive entries in the report;
    // bad.gan is the one archive failure, reported as sub/bad.gan.
    WriteArchive(directory.Path() / "sub" / "res.pakz",
                 {{"packed.gan.xml", Testing::kGeneralAnimationXml},
                  {"bad.gan", "not an animation"},
                  {"shadowed.gan.xml", "shadowed, never read"}});
}

TEST(CheckCommandTest, ReportsTheBrokenFilesAndNothingElse)
{
    TTempDirectory directory;
    WriteDataDirectory(directory);
    // Exit code 1 is expected because four files fail; with --json the report is read from
    // standard output.
    const TQresRun run = RunQres({"check", directory.Path().string(), "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const TJson report = TJsonParser::Parse(run.out);

    // Collected into a set so the comparison ignores the order of failures; each failure must also
    // carry a non-empty message.
    std::set<std::string> failed;
    for (const TJson& failure : report["failures"].items)
    {
        failed.insert(failure["file"].text);
        EXPECT_FALSE(failure["message"].text.empty()) << failure["file"].text;
    }
    EXPECT_EQ(failed, (std::set<std::string>{"broken/cut.skl.xml", "broken/short.san",
                                             "broken/lost.ted", "sub/bad.gan"}));

    // Failed files still count under their kind: skeleton 2 is the fixture's skeleton plus
    // broken/cut.skl.xml, and terrain 2 is hill.ted plus broken/lost.ted.
    const TJson& kinds = report["filesPerKind"];
    EXPECT_EQ(kinds["skeleton"].number, 2);
    EXPECT_EQ(kinds["scene"].number, 1);
    EXPECT_EQ(kinds["general-animation"].number, 4); // walk, shadowed, packed, bad
    EXPECT_EQ(kinds["skeletal-animation"].number, 2);
    EXPECT_EQ(kinds["terrain"].number, 2);
    // Only the two entries not shadowed by a loose file count as archive entries.
    EXPECT_EQ(report["archiveEntries"].number, 2);
    EXPECT_EQ(report["skipped"].number, 2); // readme.txt and hill.raw
    EXPECT_GT(report["bytesLoaded"].number, 0);

    // Without --json the same run prints a text summary on standard output, and failures and
    // progress on standard error.
    const TQresRun text = RunQres({"check", directory.Path().string()});
    EXPECT_EQ(text.exitCode, 1);
    // Each failure is one line on standard error, the file named under the directory given.
    EXPECT_NE(text.err.find("qres: " + directory.Path().string() + "/broken/short.san: "),
              std::string::npos)
        << text.err;
    // The summary counts the four failures; the progress total of 11 asserted next equals the
    // per-kind sum 2 + 1 + 4 + 2 + 2, so skipped files are not counted as progress.
    EXPECT_NE(text.out.find("failures: 4\n"), std::string::npos) << text.out;
    // Not a terminal: one plain progress line per file.
    EXPECT_NE(text.err.find("[11/11] walk.gan.xml\n"), std::string::npos) << text.err;
}

// The good sample files (those of the sample archive included) served from "res.pakz" alone,
// stored and deflated entries taking turns, or with the terrain description left loose.
TEST(CheckCommandTest, TheSampleFilesPassFromTheArchive)
{
    namespace fs = std::filesystem;
    // The macro names the sample data directory; its loose regular files and the entries of its
    // res.pakz are gathered into one list of 11 name and content pairs.
    const fs::path data = QUARVO_EXAMPLE_DATA;
    std::vector<std::pair<std::string, std::string>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(data))
    {
        const std::string name = entry.path().filename().string();
        // res.pakz itself is left out because its entries are read separately below;
        // subdirectories are not descended into.
        if (entry.is_regular_file() && name != "res.pakz")
        {
            // Binary mode keeps the bytes unchanged when they are repacked.
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(name, std::string(std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>()));
        }
    }
    for (const std::string& name : Testing::ListEntries(data / "res.pakz"))
    {
        files.emplace_back(name, Testing::ExtractEntry(data / "res.pakz", name));
    }
    ASSERT_EQ(files.size(), 11u);

    // Two rounds: first every file goes into the archive, then island.ted stays loose while the
    // rest go into the archive.
    for (const bool looseDescription : {false, true})
    {
        SCOPED_TRACE(looseDescription ? "loose description" : "archive only");
        TTempDirectory directory;
        std::vector<Testing::TZipEntry> entries;
        for (const auto& [name, content] : files)
        {
            if (looseDescription && name == "island.ted")
            {
                directory.Write(name, content);
                continue;
            }
            // The third field alternates true, false, true and so on by the number of entries
            // already pushed, so the loose file does not take a turn.
            entries.push_back({name, content, entries.size() % 2 == 0});
        }
        Testing::WritePythonZip(directory.Path() / "res.pakz", entries);

        // A clean run exits 0; any failure listed is turned into a test failure naming the file
        // and message, so the cause shows in the log.
        const TQresRun run = RunQres({"check", directory.Path().string(), "--json"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const TJson report = TJsonParser::Parse(run.out);
        for (const TJson& failure : report["failures"].items)
        {
            ADD_FAILURE() << failure["file"].text << ": " << failure["message"].text;
        }
        // The same counts hold in both rounds, so a loose description and an archived one are
        // counted alike.
        const TJson& kinds = report["filesPerKind"];
        EXPECT_EQ(kinds["skeleton"].number, 1);
        EXPECT_EQ(kinds["scene"].number, 2);
        EXPECT_EQ(kinds["general-animation"].number, 3);
        EXPECT_EQ(kinds["skeletal-animation"].number, 3);
        EXPECT_EQ(kinds["terrain"].number, 1);
    }
}

// The entries of an archive at the top are named as loose files are, however the directory is
// written.
TEST(CheckCommandTest, EntriesOfTheTopArchiveAreNamedWithoutADotDirectory)
{
    TTempDirectory directory;
    // A single broken entry gives exactly one failure whose name can be checked.
    WriteArchive(directory.Path() / "res.pakz", {{"bad.gan", "not an animation"}});
    const std::string path = directory.Path().string();
    // The directory is given plain, with a trailing slash and with a trailing /.; all three must
    // name the failure bad.gan and never print a ././ path on standard error.
    for (const std::string& given : {path, path + "/", path + "/."})
    {
        SCOPED_TRACE(given);
        const TQresRun run = RunQres({"check", given, "--json"});
        EXPECT_EQ(run.exitCode, 1);
        const TJson report = TJsonParser::Parse(run.out);
        ASSERT_EQ(report["failures"].items.size(), 1u);
        EXPECT_EQ(report["failures"].items[0]["file"].text, "bad.gan");
        EXPECT_EQ(run.err.find("././bad.gan"), std::string::npos) << run.err;
    }
}

TEST(CheckCommandTest, TheBudgetBoundsThePeakOfTheCache)
{
    TTempDirectory directory;
    Testing::WriteEveryKind(directory);
    // Under the default budget the report states 256 MiB, 268435456 bytes.
    const TQresRun roomy = RunQres({"check", directory.Path().string(), "--json"});
    ASSERT_EQ(roomy.exitCode, 0) << roomy.out << roomy.err;
    const TJson all = TJsonParser::Parse(roomy.out);
    EXPECT_EQ(all["failures"].items.size(), 0u);
    EXPECT_EQ(all["budget"].number, 256 * 1024 * 1024);
    // Nothing is evicted under the default budget: everything loaded stays in the cache.
    EXPECT_EQ(all["peakCacheSize"].number, all["bytesLoaded"].number);

    // A budget of 1 still loads every file, since bytesLoaded matches the roomy run, but the peak
    // cache size must come out strictly lower.
    const TQresRun tight = RunQres({"check", directory.Path().string(), "--budget", "1", "--json"});
    ASSERT_EQ(tight.exitCode, 0) << tight.err;
    const TJson few = TJsonParser::Parse(tight.out);
    EXPECT_EQ(few["bytesLoaded"].number, all["bytesLoaded"].number);
    EXPECT_LT(few["peakCacheSize"].number, all["peakCacheSize"].number);
}

TEST(CheckCommandTest, ExitCodes)
{
    TTempDirectory directory;
    // Exit code 2 marks usage errors: no directory, a negative budget, or a budget that is not a
    // number.
    EXPECT_EQ(RunQres({"check"}).exitCode, 2);
    EXPECT_EQ(RunQres({"check", directory.Path().string(), "--budget", "-5"}).exitCode, 2);
    EXPECT_EQ(RunQres({"check", directory.Path().string(), "--budget", "lots"}).exitCode, 2);
    // A directory that does not exist is a check failure, exit code 1, with exactly one error line
    // naming the path.
    const TQresRun missing = RunQres({"check", (directory.Path() / "none").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "qres: " + (directory.Path() / "none").string() + ": does not exist\n");

    // An empty directory passes with a zero failure count.
    const TQresRun empty = RunQres({"check", directory.Path().string()});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_NE(empty.out.find("failures: 0\n"), std::string::npos) << empty.out;

    // A res.pakz that is not a zip archive fails as a file of its own, named relative to the
    // directory.
    directory.Write("res.pakz", "not a zip archive");
    const TQresRun brokenArchive = RunQres({"check", directory.Path().string(), "--json"});
    EXPECT_EQ(brokenArchive.exitCode, 1);
    EXPECT_EQ(TJsonParser::Parse(brokenArchive.out)["failures"][0]["file"].text, "res.pakz");
}

TEST(CheckCommandTest, AnArchiveEntryNamedToClimbOutIsAFailureAndNothingOutsideLoads)
{
    TTempDirectory directory;
    // Loaded in place of the entry, this file would pass the check.
    directory.Write("evil.gan.xml", Testing::kGeneralAnimationXml);
    directory.Write("data/walk.gan.xml", Testing::kGeneralAnimationXml);
    // Two entries climb to the parent directory, one spelled with a backslash and one with a
    // slash, next to a valid packed entry.
    Testing::WritePythonZip(directory.Path() / "data" / "res.pakz",
                            {{"..\\evil.gan.xml", "not an animation"},
                             {"../evil.gan.xml", "not an animation"},
                             {"packed.gan.xml", Testing::kGeneralAnimationXml}});
    const TQresRun run = RunQres({"check", (directory.Path() / "data").string(), "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const TJson report = TJsonParser::Parse(run.out);
    // Both climbing entries are reported against res.pakz, in the order they were written, and the
    // check still goes on to the valid entry.
    ASSERT_EQ(report["failures"].items.size(), 2u) << run.out;
    EXPECT_EQ(report["failures"][0]["file"].text, "res.pakz");
    EXPECT_EQ(report["failures"][0]["message"].text,
              "entry ..\\evil.gan.xml is outside the archive's directory");
    EXPECT_EQ(report["failures"][1]["message"].text,
              "entry ../evil.gan.xml is outside the archive's directory");
    // A count of 2 shows that evil.gan.xml outside the directory was never loaded, and only
    // packed.gan.xml counts as an archive entry.
    EXPECT_EQ(report["filesPerKind"]["general-animation"].number, 2); // walk and packed
    EXPECT_EQ(report["archiveEntries"].number, 1);
}

TEST(CheckCommandTest, TemporariesOfSavesAreNotChecked)
{
    TTempDirectory directory;
    directory.Write("walk.gan.xml", Testing::kGeneralAnimationXml);
    // Names with a .tmp suffix after the resource extension hold content that would fail to load;
    // they must be neither checked nor counted as skipped.
    directory.Write("walk.gan.xml.tmp4242-17", "<VerUzurovud><Anim");
    directory.Write("hill.ted.tmp4242-18", "half.raw 2");
    const TQresRun run = RunQres({"check", directory.Path().string(), "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const TJson report = TJsonParser::Parse(run.out);
    EXPECT_EQ(report["failures"].items.size(), 0u);
    EXPECT_EQ(report["filesPerKind"]["general-animation"].number, 1);
    EXPECT_EQ(report["skipped"].number, 0);
}

} // namespace
} // namespace Qres
} // namespace Quarvo
