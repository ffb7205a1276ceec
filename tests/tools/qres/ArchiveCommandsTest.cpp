/*
 * Tests the qres pack, list and extract commands by running the tool through RunQres with argument
 * lists and checking its exit code, standard output and standard error. Each test builds files in
 * temporary directories and packs them, or writes an archive with WritePythonZip. ListSizes reads
 * the entry table from the JSON form of list. Extract unpacks one entry into a file named out and
 * reads it back. Exit code 0 means success, 2 a usage error such as a missing argument, and 1 a
 * failing operation.
 */
#include "JsonParse.h"
#include "QresRunner.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ZipTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Entry name to size, from `qres list --json`.
std::map<std::string, double> ListSizes(const std::filesystem::path& archive)
{
    const TQresRun run = RunQres({"list", archive.string(), "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, double> sizes;
    const TJson document = TJsonParser::Parse(run.out);
    for (const TJson& entry : document["entries"].items)
    {
        // JSON numbers are parsed as doubles, which is why the map holds sizes as double.
        sizes[entry["name"].text] = entry["size"].number;
    }
    return sizes;
}

std::string Extract(const TTempDirectory& directory, const std::filesystem::path& archive,
                    const std::string& entry)
{
    const TQresRun run =
        RunQres({"extract", archive.string(), entry, "-o", directory.Root() + "out"});
    EXPECT_EQ(run.exitCode, 0) << entry << ": " << run.err;
    // Every call writes to the same out file, so each read sees only the latest extraction.
    return directory.Read("out");
}

TEST(ArchiveCommandsTest, PackListAndExtractGiveBackTheBytes)
{
    TTempDirectory data;
    // The length is passed explicitly because the literal holds NUL bytes. Without it the string
    // would end at the first one.
    const std::string binary("\0\1\2\xff\n\r\0end", 10);
    const std::string large(300000, 'x');
    data.Write("a.bin", binary);
    data.Write("empty", "");
    data.Write("large.txt", large);
    data.Write("sub/inner.txt", "not packed: subdirectories stay out");

    const TQresRun pack = RunQres({"pack", data.Path().string()});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    // Without -o, pack writes res.pakz inside the directory it packs. That archive does not list
    // itself on later packs.
    const std::filesystem::path archive = data.Path() / "res.pakz";
    EXPECT_EQ(ListSizes(archive),
              (std::map<std::string, double>{{"a.bin", 10}, {"empty", 0}, {"large.txt", 300000}}));

    TTempDirectory output;
    EXPECT_EQ(Extract(output, archive, "a.bin"), binary);
    EXPECT_EQ(Extract(output, archive, "empty"), "");
    // Entry lookup ignores case, so the upper-case name finds large.txt.
    EXPECT_EQ(Extract(output, archive, "LARGE.TXT"), large) << "entry names ignore case";

    // Packing again keeps the entries already there, replaces the changed ones, and leaves the
    // archive itself and the lock file of its writers out.
    data.Write("a.bin", "changed");
    // Removed from disk only: the repack at 428 keeps the entry already in the archive.
    std::filesystem::remove(data.Path() / "empty");
    data.Write("new.txt", "new");
    // A writer killed while it held the archive's lock leaves its lock file.
    data.Write("res.pakz.lock", "");
    ASSERT_EQ(RunQres({"pack", data.Path().string()}).exitCode, 0);
    // a.bin now has the 7 bytes of "changed". The stale lock file and the archive itself are not
    // among the entries.
    EXPECT_EQ(ListSizes(archive),
              (std::map<std::string, double>{
                  {"a.bin", 7}, {"empty", 0}, {"large.txt", 300000}, {"new.txt", 3}}));
    EXPECT_EQ(Extract(output, archive, "a.bin"), "changed");
    EXPECT_EQ(Extract(output, archive, "empty"), "");
}

TEST(ArchiveCommandsTest, PackWritesToTheNamedArchive)
{
    TTempDirectory data;
    TTempDirectory elsewhere;
    data.Write("one.txt", "1");
    const std::filesystem::path archive = elsewhere.Path() / "assets.zip";
    const TQresRun pack = RunQres({"pack", data.Path().string(), "-o", archive.string()});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    // With -o, no default res.pakz is created in the source directory.
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "res.pakz"));
    EXPECT_EQ(ListSizes(archive), (std::map<std::string, double>{{"one.txt", 1}}));

    const TQresRun text = RunQres({"list", archive.string()});
    EXPECT_EQ(text.exitCode, 0);
    // The text form prints the size, two spaces and the name on one line.
    EXPECT_NE(text.out.find("1  one.txt\n"), std::string::npos) << text.out;
}

TEST(ArchiveCommandsTest, AnArchiveWithoutEntriesListsNone)
{
    TTempDirectory data;
    ASSERT_EQ(RunQres({"pack", data.Path().string()}).exitCode, 0);
    // Packing an empty directory still creates an archive, and it has no entries.
    EXPECT_TRUE(ListSizes(data.Path() / "res.pakz").empty());
    const TQresRun text = RunQres({"list", (data.Path() / "res.pakz").string()});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("(0 entries)"), std::string::npos) << text.out;
}

TEST(ArchiveCommandsTest, ErrorsAndUsage)
{
    TTempDirectory data;
    data.Write("one.txt", "1");
    ASSERT_EQ(RunQres({"pack", data.Path().string()}).exitCode, 0);
    const std::string archive = (data.Path() / "res.pakz").string();

    EXPECT_EQ(RunQres({"pack"}).exitCode, 2);
    EXPECT_EQ(RunQres({"list"}).exitCode, 2);
    // extract without -o is a usage error (exit 2), not a failure (exit 1).
    EXPECT_EQ(RunQres({"extract", archive, "one.txt"}).exitCode, 2) << "-o is required";

    const TQresRun noEntry =
        RunQres({"extract", archive, "two.txt", "-o", data.Root() + "two.txt"});
    EXPECT_EQ(noEntry.exitCode, 1);
    EXPECT_NE(noEntry.err.find("no entry two.txt"), std::string::npos) << noEntry.err;
    // A missing entry fails without creating the output file.
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "two.txt"));

    data.Write("fake.pakz", "not a zip archive");
    // The first three cases work on a file that is not a zip archive. The fourth packs a directory
    // that does not exist.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"list", data.Root() + "fake.pakz"},
             {"extract", data.Root() + "fake.pakz", "x", "-o", data.Root() + "x"},
             {"pack", data.Path().string(), "-o", data.Root() + "fake.pakz"},
             {"pack", data.Root() + "none"}})
    {
        const TQresRun run = RunQres(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments[0] << " " << arguments[1];
        EXPECT_FALSE(run.err.empty()) << arguments[0];
    }
    // The failed pack into the non-zip file left its bytes as they were.
    EXPECT_EQ(data.Read("fake.pakz"), "not a zip archive");
}

TEST(ArchiveCommandsTest, PackLeavesTheTemporariesOfSavesOut)
{
    TTempDirectory data;
    data.Write("a.bin", "a");
    data.Write("a.bin.tmp4242-17", "half a save");
    data.Write("res.pakz.tmp4242-18", "half an archive");
    data.Write("notes.tmp", "a file like any other");
    const TQresRun pack = RunQres({"pack", data.Path().string()});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    // Files named like a save's temporary (the name, .tmp, digits, a dash, digits) are left out. A
    // plain .tmp file is packed; its 21 bytes are "a file like any other".
    EXPECT_EQ(ListSizes(data.Path() / "res.pakz"),
              (std::map<std::string, double>{{"a.bin", 1}, {"notes.tmp", 21}}));
}

TEST(ArchiveCommandsTest, ExtractWritesToStandardOutputOrIntoADirectoryAndNeverOutsideIt)
{
    TTempDirectory directory;
    const std::filesystem::path archive = directory.Path() / "mixed.pakz";
    Testing::WritePythonZip(archive, {{"walk.gan", "walk bytes", false},
                                      {"sub/deep.txt", "deep bytes", true},
                                      {"../escape.txt", "escape bytes", true},
                                      {"/rooted.txt", "rooted bytes", true}});
    const std::filesystem::path out = directory.Path() / "out";
    std::filesystem::create_directories(out);

    // An output of - sends the entry's bytes to standard output, and the entry name is again
    // matched regardless of case.
    const TQresRun piped = RunQres({"extract", archive.string(), "WALK.GAN", "-o", "-"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, "walk bytes");

    const TQresRun deep =
        RunQres({"extract", archive.string(), "sub/deep.txt", "-o", out.string()});
    EXPECT_EQ(deep.exitCode, 0) << deep.err;
    EXPECT_EQ(directory.Read("out/sub/deep.txt"), "deep bytes");
    // When writing into a directory, the entry's path below it is created and the written path is
    // printed on standard output.
    EXPECT_EQ(deep.out, (out / "sub/deep.txt").string() + "\n");

    for (const char* name : {"../escape.txt", "/rooted.txt"})
    {
        // Names with a parent step or a leading slash would land outside the output directory, so
        // each is refused with exit 1 and the exact message below.
        const TQresRun refused = RunQres({"extract", archive.string(), name, "-o", out.string()});
        EXPECT_EQ(refused.exitCode, 1) << name;
        EXPECT_EQ(refused.err, "qres: " + archive.string() + ": the entry name " + name +
                                   " would be written outside " + out.string() + "; refused\n");
    }
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists("/rooted.txt"));
}

TEST(ArchiveCommandsTest, ExtractOfACorruptEntryLeavesNoFile)
{
    TTempDirectory directory;
    const std::filesystem::path archive = directory.Path() / "bad.pakz";
    const std::string content(64, 'x');
    Testing::WritePythonZip(archive, {{"data.bin", content, true}});
    {
        // The stored bytes change, the checksum stays.
        std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        // Overwrites the first byte where the 64 x's appear in the archive, leaving the stored
        // checksum as it was.
        file.seekp(static_cast<std::streamoff>(bytes.find(content)));
        file.put('y');
    }
    directory.Write("kept.bin", "old");
    // The entry fails in three ways of writing: over an existing file, to a new file and to
    // standard output.
    for (const std::string& output : {(directory.Path() / "kept.bin").string(),
                                      (directory.Path() / "new.bin").string(), std::string("-")})
    {
        const TQresRun run = RunQres({"extract", archive.string(), "data.bin", "-o", output});
        EXPECT_EQ(run.exitCode, 1) << output;
        EXPECT_EQ(run.err, "qres: " + archive.string() +
                               ": the entry data.bin is corrupt: its data does not unpack\n");
        // Nothing reaches standard output, even with -o -, so the corrupt data is not streamed out
        // before the check fails.
        EXPECT_EQ(run.out, "") << output;
    }
    EXPECT_EQ(directory.Read("kept.bin"), "old");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Only the archive and the untouched kept.bin remain, so neither new.bin nor any temporary
    // file was left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"bad.pakz", "kept.bin"}));
}

} // namespace
} // namespace Qres
} // namespace Quarvo
