/*
 * Tests what qres says when things go wrong. It covers how UnwrapLoadError strips nested load
 * errors, the exact one-line standard error message for each bad input, a permission failure, and
 * that --json always prints one parseable document, along with `help <command>` matching
 * `<command> --help`. Bad files are built in a temporary directory. Arguments and expected
 * messages write "@" for that directory, and Expand replaces it before each run and comparison.
 */
#include "Messages.h"

#include "JsonParse.h"
#include "QresFixtures.h"
#include "QresRunner.h"
#include "TestSupport/AnimationFiles.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ZipTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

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

TEST(MessagesTest, UnwrapLoadErrorShowsTheInnermostCause)
{
    const struct
    {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Error in loading file a.scn.xml (Error in loading scene : line 1, column 29: File "
         "version is not supported)",
         "line 1, column 29: File version is not supported"},
        {"Error in loading file b.san (Read error)", "Read error"},
        {"Error in loading file c.gan (Error in loading general animation : Read error (x))",
         "Read error (x)"},
        // A layer that wraps nothing is the whole message.
        {"Error in loading file d.gan", "Error in loading file d.gan"},
        {"Error in loading skeleton", "Error in loading skeleton"},
        {"File e.ted open error: permission denied", "File e.ted open error: permission denied"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(UnwrapLoadError(c.message), c.shown) << c.message;
    }
}

// An archive whose deflated entry "packed.gan" holds compressed data that does not inflate.
void WriteArchiveWithCorruptEntry(const TTempDirectory& directory, const std::string& archive)
{
    const std::filesystem::path path = directory.Path() / archive;
    Testing::WritePythonZip(path, {{"packed.gan", Testing::SkeletalAnimationBytes(), false}});
    // The file is opened for both reading and writing, so the bytes can be read and then
    // overwritten in place without truncating.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // field reads a little-endian unsigned integer of `size` bytes at offset `at`; for example,
    // bytes 0x10 0x02 give 0x0210, which is 528.
    const auto field = [&bytes](std::size_t at, std::size_t size)
    {
        std::size_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
        {
            value |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        }
        return value;
    };
    // The local header: compressed size at 18, name and extra field lengths at 26 and 28.
    const std::size_t data = 30 + field(26, 2) + field(28, 2);
    const std::size_t compressed = field(18, 4);
    // These checks ensure that the overwrite covers a non-empty body lying wholly inside the file.
    ASSERT_GT(compressed, 0U);
    ASSERT_LE(data + compressed, bytes.size());
    file.seekp(static_cast<std::streamoff>(data));
    // Every block then has the reserved type 3.
    file << std::string(compressed, '\xff');
}

struct TBadInput
{
    const char* what;
    std::vector<std::string> arguments; // "@" stands for the test's directory
    int exitCode;
    std::string message; // the whole of standard error, "@" standing for the directory
};

// Each '@' becomes the directory; for example, "@/a.gan" with "/tmp/d" gives "/tmp/d/a.gan", and
// text without '@' is returned unchanged.
std::string Expand(const std::string& text, const std::string& directory)
{
    std::string expanded;
    for (const char c : text)
    {
        expanded += c == '@' ? directory : std::string(1, c);
    }
    return expanded;
}

TEST(MessagesTest, EveryBadInputGivesOneLineNamingThePathAndTheCause)
{
    TTempDirectory directory;
    const std::string dir = directory.Path().string();
    Testing::SaveTerrain(directory, "hill.ted", "hill.raw");
    // The expected message says 8 x 8 vertices at 2 bytes need 128 bytes, and short.raw gets 118
    // of them.
    directory.Write("short.ted", "short.raw 2 8 8 1 0 10\n");
    directory.Write("short.raw", std::string(118, '\0'));
    // wide.ted reuses hill.raw but names a byte-per-vertex value of 4, which the expected message
    // reports as unsupported.
    directory.Write("wide.ted", "hill.raw 4 4 3 1 0 10\n");
    // The headers name version 7 rather than 6.x, so they produce the version messages.
    directory.Write("v7.san", Testing::TFileBytes().HeaderText("VerUzurovud Version 7.0").str());
    directory.Write("v7.gan", Testing::TFileBytes().HeaderText("VerUzurovud Version 7").str());
    // The first 100 bytes of a valid animation, which stop inside the header.
    directory.Write("cut.san", Testing::SkeletalAnimationBytes().substr(0, 100));
    // XML under binary names: the bare XML in xml.gan ends inside the header, while long.san pads
    // XML with 300 spaces and gets "Invalid file format" instead.
    directory.Write("xml.gan", Testing::kGeneralAnimationXml);
    directory.Write("v7.skl.xml", "<VerUzurovud Version=\"7.0\"><Animations/></VerUzurovud>");
    directory.Write("notes.txt", "text");
    directory.Write("long.san", std::string(Testing::kSkeletonXml) + std::string(300, ' '));
    directory.Write("walk.san.xml", Testing::SkeletalAnimationBytes());
    directory.Write("walk.san", Testing::SkeletalAnimationBytes());
    // A directory named like a resource file.
    std::filesystem::create_directories(directory.Path() / "folder.gan");
    directory.Write("packed/readme.txt", "");
    WriteArchiveWithCorruptEntry(directory, "packed/res.pakz");

    // Each message is the whole of standard error, a single line ending in a newline. Exit code 2
    // marks usage errors such as an unknown command, an empty --time or an output name that cannot
    // be stored; the other cases use 1.
    const std::vector<TBadInput> cases = {
        {"missing file, no archive",
         {"info", "@/none.gan"},
         1,
         "qres: @/none.gan: not found in @ (which has no res.pakz)\n"},
        {"missing file, archive searched",
         {"info", "@/packed/none.gan"},
         1,
         "qres: @/packed/none.gan: not found in @/packed nor in its res.pakz\n"},
        {"missing directory",
         {"info", "@/nowhere/a.gan"},
         1,
         "qres: @/nowhere/a.gan: not found: the directory @/nowhere does not exist\n"},
        {"directory given as a file",
         {"info", "@/folder.gan"},
         1,
         "qres: @/folder.gan: is a directory\n"},
        {"unsupported name",
         {"info", "@/notes.txt"},
         1,
         "qres: @/notes.txt: not a resource file: its name ends in none of .skl.xml, .scn.xml, "
         ".tmp.xml, .gan, .gan.xml, .san, .san.xml, .ted\n"},
        {"raw file too short",
         {"info", "@/short.ted"},
         1,
         "qres: @/short.ted: Read error: short.raw holds 118 bytes, 128 needed for 8 x 8 "
         "vertices\n"},
        {"bytes per vertex",
         {"info", "@/wide.ted"},
         1,
         "qres: @/wide.ted: Unsupported byte per vertex: 4; this reads 2\n"},
        {"binary skeletal version",
         {"info", "@/v7.san"},
         1,
         "qres: @/v7.san: File version is not supported: version 7.0; this reads 6.0 and 6.1\n"},
        {"binary general version",
         {"sample", "@/v7.gan", "--time", "0"},
         1,
         "qres: @/v7.gan: File version is not supported: version 7; this reads 6.0\n"},
        {"XML skeleton version",
         {"info", "@/v7.skl.xml"},
         1,
         "qres: @/v7.skl.xml: XML parse error at line 1, column 28: File version is not "
         "supported: version 7.0; this reads 6.0\n"},
        {"short XML content under a binary name",
         {"convert", "@/xml.gan", "@/out.gan"},
         1,
         "qres: @/xml.gan: The file ends inside the header (the file holds XML text, not the "
         "binary format its name selects)\n"},
        {"XML content under a binary name",
         {"info", "@/long.san"},
         1,
         "qres: @/long.san: Invalid file format: the file holds XML text, not the binary format "
         "its name selects\n"},
        {"truncated binary",
         {"info", "@/cut.san"},
         1,
         "qres: @/cut.san: The file ends inside the header\n"},
        {"corrupt archive entry",
         {"info", "@/packed/packed.gan"},
         1,
         "qres: @/packed/packed.gan: the entry packed.gan of @/packed/res.pakz is corrupt "
         "(packed.gan read error)\n"},
        {"terrain render of a short raw file",
         {"render", "@/short.ted", "-o", "@/out.png"},
         1,
         "qres: @/short.ted: Read error: short.raw holds 118 bytes, 128 needed for 8 x 8 "
         "vertices\n"},
        {"missing bone",
         {"sample", "@/walk.san", "--time", "0", "--bone", "Tail"},
         1,
         "qres: @/walk.san: has no bone named 'Tail'; its bones are: Hips, Spine\n"},
        {"empty time",
         {"sample", "@/walk.san", "--time", ""},
         2,
         "qres: @/walk.san: --time: '' is not a number of seconds\n"},
        {"unknown command",
         {"frob"},
         2,
         "qres: unknown command 'frob'; the commands are: info, check, pack, list, extract, "
         "render, convert, sample, export, import\n"},
        {"pack of a missing directory", {"pack", "@/gone"}, 1, "qres: @/gone: does not exist\n"},
        {"check of a missing directory", {"check", "@/gone"}, 1, "qres: @/gone: does not exist\n"},
        {"list of a missing archive",
         {"list", "@/gone.pakz"},
         1,
         "qres: @/gone.pakz: does not exist\n"},
        {"extract of a missing entry",
         {"extract", "@/packed/res.pakz", "other.gan", "-o", "-"},
         1,
         "qres: @/packed/res.pakz: has no entry other.gan\n"},
        {"terrain output named with a space",
         {"convert", "@/hill.ted", "@/my hill.ted"},
         2,
         "qres: cannot convert @/hill.ted to @/my hill.ted: the raw file name 'my hill.raw' "
         "would hold a space, which a terrain description cannot store (supported: .gan.xml or "
         ".gan -> .gan, .san.xml or .san -> .san, .scn.xml or .tmp.xml -> .scn.xml or .tmp.xml, "
         ".ted -> .ted)\n"},
    };
    for (const TBadInput& c : cases)
    {
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
        {
            arguments.push_back(Expand(argument, dir));
        }
        const TQresRun run = RunQres(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.err, Expand(c.message, dir)) << c.what;
        // On failure, nothing may appear on standard output.
        EXPECT_EQ(run.out, "") << c.what;
    }
    // The parser's own words on a binary file, then what the file holds.
    const TQresRun binary = RunQres({"info", dir + "/walk.san.xml"});
    EXPECT_EQ(binary.exitCode, 1);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(binary.err.rfind("qres: " + dir + "/walk.san.xml: XML parse error at line 1, ", 0),
              0U)
        << binary.err;
    const std::string note = "(the file holds the binary format, not the XML its name selects)\n";
    // The only newline is the last character, so the message is one line.
    EXPECT_EQ(binary.err.find('\n'), binary.err.size() - 1) << binary.err;
    // std::min keeps the substr position valid when standard error is shorter than the note, so
    // the comparison fails instead of throwing std::out_of_range.
    EXPECT_EQ(binary.err.substr(binary.err.size() - std::min(note.size(), binary.err.size())),
              note);

    // The failing convert and render cases must leave no output behind.
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "out.gan"));
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "out.png"));
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / "my hill.ted"));
}

TEST(MessagesTest, UnreadableFileSaysPermissionDenied)
{
    // Root is not stopped by file mode bits, so the open would succeed and the expected message
    // would not appear.
    if (::geteuid() == 0)
    {
        GTEST_SKIP() << "permissions do not hold for root";
    }
    TTempDirectory directory;
    const std::string path = directory.Write("locked.san", Testing::SkeletalAnimationBytes());
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const TQresRun run = RunQres({"info", path});
    // Permissions are restored right after the run, before any check, so the file is accessible
    // again whatever the checks find.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "qres: " + path + ": File locked.san open error: permission denied\n");
}

// Every command with --json prints exactly one document on standard output, failing or not.
TEST(MessagesTest, JsonIsOneDocumentOnEveryPath)
{
    TTempDirectory directory;
    const std::string dir = directory.Path().string();
    directory.Write("walk.san", Testing::SkeletalAnimationBytes());
    directory.Write("v7.san", Testing::TFileBytes().HeaderText("VerUzurovud Version 7.0").str());
    // Failing runs must print a JSON document too. Exit code 2 comes from a missing or empty
    // --time and from an unknown option. The failing info case requires no particular member.
    const struct
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* errorMember; // the member holding the error, or "" for none
    } cases[] = {
        {{"info", "@/walk.san", "--json"}, 0, ""},
        {{"info", "@/v7.san", "--json"}, 1, ""},
        {{"check", "@/gone", "--json"}, 1, "error"},
        {{"list", "@/gone.pakz", "--json"}, 1, "error"},
        {{"sample", "@/walk.san", "--time", "0.1", "--json"}, 0, ""},
        {{"sample", "@/v7.san", "--time", "0", "--json"}, 1, "error"},
        {{"sample", "@/walk.san", "--time", "0", "--bone", "Tail", "--json"}, 1, "error"},
        {{"sample", "@/walk.san", "--json"}, 2, "error"},
        {{"sample", "@/walk.san", "--time", "", "--json"}, 2, "error"},
        {{"sample", "@/walk.san", "--plot", "@/walk.svg", "--json"}, 0, ""},
        {{"sample", "@/walk.san", "--frob", "--json"}, 2, "error"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments)
        {
            arguments.push_back(Expand(argument, dir));
        }
        const TQresRun run = RunQres(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << arguments[0] << " " << arguments[1] << run.err;
        TJson document;
        // The whole of standard output must be one document; the parser rejects trailing text, so
        // two documents in a row fail here.
        ASSERT_NO_THROW(document = TJsonParser::Parse(run.out)) << run.out;
        // An empty errorMember means no member is required.
        if (*c.errorMember != '\0')
        {
            EXPECT_TRUE(document.Has(c.errorMember)) << run.out;
        }
    }
    // The --plot run is repeated to check its members: the kind, the plot path it reports, and
    // that the SVG file was written.
    const TQresRun plotted =
        RunQres({"sample", dir + "/walk.san", "--plot", dir + "/walk.svg", "--json"});
    const TJson plot = TJsonParser::Parse(plotted.out);
    EXPECT_EQ(plot["kind"].text, "skeletal-animation");
    EXPECT_EQ(plot["plot"].text, dir + "/walk.svg");
    EXPECT_TRUE(std::filesystem::exists(directory.Path() / "walk.svg"));
}

TEST(MessagesTest, HelpCommandIsTheCommandsHelp)
{
    const TQresRun help = RunQres({"help", "info"});
    const TQresRun option = RunQres({"info", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Identical output shows that the help command prints the command's own --help text.
    EXPECT_EQ(help.out, option.out);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
}

} // namespace
} // namespace Qres
} // namespace Quarvo
