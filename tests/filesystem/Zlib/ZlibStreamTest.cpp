/*
 * Checks the zip entry streams that read from one archive and write to it. Binary readers must
 * return every byte, and text readers must drop carriage returns. Several readers of one archive
 * must take turns without disturbing each other, seeks and tellg must count the entry's bytes, and
 * writers must store bytes unchanged. Unusable modes must leave the stream bad, and a missing
 * entry must throw. The fixture writes a seven-entry archive and opens it once as a shared
 * TArchiveFileSystem. Each test opens readers through Open and compares their output with the same
 * member strings the archive was built from.
 */
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/ZipTools.h"
#include "filesystem/Zlib/ZlibArchiveSourceFile.h"
#include "filesystem/Zlib/ZlibStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace Quarvo
{
namespace Resource
{
namespace Zlib
{
namespace
{

using Testing::TTempDirectory;
using Testing::WritePythonZip;

/// Content of `size` bytes with every byte value, carriage returns among them.
std::string BinaryContent(std::size_t size, unsigned int seed = 1)
{
    // Each byte comes from an unsigned 32-bit state that wraps modulo 2^32 and keeps only its top
    // eight bits. The seed fixes the sequence, so the archive and the expectation built from equal
    // arguments hold equal bytes.
    std::string content(size, '\0');
    unsigned int state = seed;
    for (char& c : content)
    {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return content;
}

std::string WithoutCarriageReturns(std::string text)
{
    // Removes every '\r', lone ones too, to give the text-mode expectation: "a\r\nb" becomes
    // "a\nb" and "\r\r\n" becomes "\n".
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string ReadByCharacters(std::istream& in)
{
    // Pulls characters one by one through the stream buffer until it reports the end, so each
    // refill of the reader's buffer is crossed one character at a time.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadByBlocks(std::istream& in, std::size_t blockSize)
{
    std::string all;
    std::string block(blockSize, '\0');
    // On the last partial block read() fails, but gcount still holds the bytes it got, and the
    // second condition keeps them. For 250 bytes in blocks of 100 it appends 100, 100 and then 50,
    // and it stops when gcount is 0.
    while (in.read(block.data(), static_cast<std::streamsize>(blockSize)) || in.gcount() > 0)
    {
        all.append(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    return all;
}

std::string ReadCount(std::istream& in, std::size_t count)
{
    std::string part(count, '\0');
    in.read(part.data(), static_cast<std::streamsize>(count));
    // Shrinks to what was actually read, so a request past the end returns a shorter or empty
    // string, and callers detect the end by its size.
    part.resize(static_cast<std::size_t>(in.gcount()));
    return part;
}

class ZlibStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WritePythonZip(directory.Path() / "a.zip",
                       {{"crlf", "a\r\nb"},
                        {"crcrlf", "\r\r\n", true},
                        {"crchunk", std::string(512, 'a') + std::string(512, '\r') + "tail"},
                        {"mixed", mixed},
                        {"one", one, true},
                        {"two", two},
                        {"lines", "a\r\nb\r\nc"}});
        // One archive object is shared by every stream a test opens, so readers of different
        // entries go through the same source.
        archive = new TArchiveFileSystem((directory.Path() / "a.zip").string());
    }

    // binary false opens with plain in, the text mode in which carriage returns are dropped.
    std::unique_ptr<TUnZipStream> Open(const std::string& name, bool binary = true)
    {
        return std::make_unique<TUnZipStream>(
            archive, name, binary ? std::ios_base::in | std::ios_base::binary : std::ios_base::in);
    }

    TTempDirectory directory;
    // These members are initialised in the constructor, before SetUp runs, so SetUp can already
    // write them into the archive.
    const std::string mixed = BinaryContent(200000);
    const std::string one = BinaryContent(5000, 2);
    const std::string two = BinaryContent(7000, 3);
    TSharedPtr<TArchiveFileSystem> archive;
};

TEST_F(ZlibStreamTest, BinaryKeepsEveryByteAndTextDropsCarriageReturns)
{
    const struct
    {
        const char* name;
        std::string content;
    } entries[] = {
        {"crlf", "a\r\nb"},
        {"crcrlf", "\r\r\n"},
        // The second 512-byte chunk holds carriage returns only: reading goes on after it.
        {"crchunk", std::string(512, 'a') + std::string(512, '\r') + "tail"},
        {"mixed", mixed},
    };
    // The three readers cover single characters, small blocks that cross buffer refills many
    // times, and blocks larger than the 512-byte chunks that crchunk is laid out around.
    const std::function<std::string(std::istream&)> readers[] = {
        ReadByCharacters,
        [](std::istream& in) { return ReadByBlocks(in, 100); },
        [](std::istream& in) { return ReadByBlocks(in, 65536); },
    };
    for (const auto& entry : entries)
    {
        for (std::size_t reader = 0; reader < std::size(readers); ++reader)
        {
            SCOPED_TRACE(std::string(entry.name) + ", reader " + std::to_string(reader));
            // Each check opens a fresh stream, so every reader starts at the entry's first byte.
            // The temporary stream lives until the end of the full expression.
            EXPECT_EQ(readers[reader](*Open(entry.name, true)), entry.content);
            EXPECT_EQ(readers[reader](*Open(entry.name, false)),
                      WithoutCarriageReturns(entry.content));
        }
    }
}

TEST_F(ZlibStreamTest, ReadersOfOneArchiveResumeWhereTheyWere)
{
    // a and b read different entries of one archive, and reads on one must not move the other's
    // position.
    auto a = Open("one");
    auto b = Open("two");
    EXPECT_EQ(ReadCount(*b, 1000), two.substr(0, 1000));
    EXPECT_EQ(ReadCount(*a, 3000), one.substr(0, 3000)) << "a had read nothing";
    EXPECT_EQ(ReadCount(*b, 10), two.substr(1000, 10));
    // Bytes already in a suspended reader's buffer are not lost.
    EXPECT_EQ(a->get(), static_cast<unsigned char>(one[3000]));
    // c opens the same entry as a and starts at 0, while a goes on at 3001: each stream keeps its
    // own position.
    auto c = Open("one");
    EXPECT_EQ(ReadCount(*c, 700), one.substr(0, 700));
    EXPECT_EQ(a->get(), static_cast<unsigned char>(one[3001]));
    EXPECT_EQ(ReadByCharacters(*c), one.substr(700));
    EXPECT_EQ(ReadByBlocks(*b, 333), two.substr(1010));
    // a's remainder starting at 3002 confirms that its 3000-byte read and its two get calls were
    // all that it consumed.
    EXPECT_EQ(ReadByBlocks(*a, 4096), one.substr(3002));
}

// Readers taking turns over stored and deflated entries, in steps of several sizes, with seeks
// while others read and readers that close or open in the middle: each delivers exactly what it
// delivers when it reads alone.
TEST_F(ZlibStreamTest, ReadersTakingTurnsDeliverWhatSingleReadersDeliver)
{
    struct TReader
    {
        std::string name;
        bool binary;
        std::size_t step;
        std::unique_ptr<TUnZipStream> in;
        std::string read;
        bool done = false;
    };
    const std::string entries[] = {"one", "two", "mixed", "mixed", "crchunk", "two"};
    std::vector<TReader> readers;
    for (std::size_t i = 0; i < std::size(entries); ++i)
    {
        // Readers 2 and 5, the first "mixed" and the last "two", read in text mode; the others
        // read in binary.
        const bool binary = i % 3 != 2;
        // % binds before +, so the shifts for i = 0..5 are 4, 7, 10, 13, 16 and 6 (3 * 5 = 15, and
        // 15 % 13 = 2). The steps are therefore 16, 128, 1024, 8192, 65536 and 64 bytes.
        readers.push_back(
            {entries[i], binary, std::size_t{1} << (4 + 3 * i % 13), nullptr, "", false});
        readers.back().in = Open(entries[i], binary);
    }
    // The last reader closes after its first step, and a new one opens in its place.
    std::unique_ptr<TUnZipStream> late;
    std::string lateRead;
    for (int round = 0;
         std::any_of(readers.begin(), readers.end(), [](const TReader& r) { return !r.done; });
         ++round)
    {
        for (TReader& reader : readers)
        {
            if (reader.done)
            {
                continue;
            }
            // Only reader 3, the binary "mixed", matches, and only in round 3. By then it has read
            // 4 * 8192 bytes, so the seek leaves a position deep in the entry and comes back to
            // it.
            if (round == 3 && reader.name == "mixed" && reader.binary)
            {
                // A seek back and forth inside a reader while the others hold their places.
                const auto here = reader.in->tellg();
                reader.in->seekg(0);
                EXPECT_EQ(ReadCount(*reader.in, 100), mixed.substr(0, 100));
                reader.in->seekg(here);
            }
            const std::string part = ReadCount(*reader.in, reader.step);
            reader.read += part;
            // A part shorter than the step marks the end. An entry whose size is an exact multiple
            // of the step finishes one round later, with an empty part.
            reader.done = part.size() < reader.step;
        }
        if (round == 0)
        {
            // The last reader's stream is destroyed while the others are in the middle of their
            // entries. The reader is then marked done, so later rounds skip it.
            readers.back().in.reset();
            readers.back().done = true;
            // The replacement reads "two" in text mode, as the closed reader did, but it starts
            // from the first byte.
            late = Open("two", false);
        }
        if (late != nullptr)
        {
            // The late reader takes 999 bytes in each round, starting in round 0, right after it
            // opens.
            lateRead += ReadCount(*late, 999);
        }
    }
    // The loop stops once the original readers are done, and the late reader may still have bytes
    // left, so the rest is read here.
    lateRead += ReadByCharacters(*late);
    for (TReader& reader : readers)
    {
        // The closed reader is skipped because its partial output has nothing to match.
        if (reader.in == nullptr)
        {
            continue;
        }
        SCOPED_TRACE(reader.name + (reader.binary ? " binary" : " text"));
        // The reference is a fresh stream that reads the same entry in the same mode alone, in
        // 4096-byte blocks.
        EXPECT_EQ(reader.read, ReadByBlocks(*Open(reader.name, reader.binary), 4096));
    }
    EXPECT_EQ(lateRead, WithoutCarriageReturns(two));
}

TEST_F(ZlibStreamTest, ReadersInTextAndBinaryModeKeepTheirOwnMode)
{
    auto text = Open("crlf", false);
    EXPECT_EQ(text->get(), 'a');
    auto binary = Open("crlf", true);
    EXPECT_EQ(ReadByCharacters(*binary), "a\r\nb");
    // Text mode has already consumed 'a', so the rest is "\nb". The binary reader opened in
    // between did not switch it to binary.
    EXPECT_EQ(ReadByCharacters(*text), "\nb");
}

TEST_F(ZlibStreamTest, Seeking)
{
    // Returns the byte as unsigned char, because get() yields bytes above 127 as positive ints.
    const auto at = [this](std::size_t position)
    { return static_cast<unsigned char>(one[position]); };
    auto in = Open("one");

    // Forward inside the buffer.
    EXPECT_EQ(in->get(), at(0));
    // get() left the position at 1, so moving 10 from the current position gives 11.
    in->seekg(10, std::ios_base::cur);
    EXPECT_EQ(in->tellg(), 11);
    EXPECT_EQ(in->get(), at(11));
    // Forward beyond it, then backward.
    in->seekg(4000);
    EXPECT_EQ(in->get(), at(4000));
    EXPECT_EQ(ReadCount(*in, 500), one.substr(4001, 500));
    in->seekg(100);
    EXPECT_EQ(in->get(), at(100));
    // The get at 100 left the position at 101, so -50 lands on 51.
    in->seekg(-50, std::ios_base::cur);
    EXPECT_EQ(in->get(), at(51));
    // From the end, counting from one past the last byte: the end itself reads nothing.
    in->seekg(0, std::ios_base::end);
    EXPECT_EQ(in->tellg(), 5000);
    EXPECT_EQ(in->get(), std::char_traits<char>::eof());
    // get at the end sets eofbit and failbit, and a failed stream ignores seekg, so the state must
    // be cleared first.
    in->clear();
    in->seekg(-1, std::ios_base::end);
    EXPECT_EQ(in->tellg(), 4999);
    EXPECT_EQ(in->get(), at(4999));
    in->seekg(-10, std::ios_base::end);
    EXPECT_EQ(in->get(), at(4990));
    in->seekg(5000);
    EXPECT_EQ(in->tellg(), 5000);
    // The size itself is a valid target, and reading from it returns nothing.
    EXPECT_EQ(ReadCount(*in, 10), "");
    // Reading the whole entry leaves the position at its size.
    in->clear();
    in->seekg(0);
    EXPECT_EQ(ReadCount(*in, 5000), one);
    EXPECT_EQ(in->tellg(), 5000);
    // Past the end fails.
    for (const auto& seek :
         std::vector<std::function<void(std::istream&)>>{
             [](std::istream& s) { s.seekg(5001); },
             [](std::istream& s) { s.seekg(1, std::ios_base::end); },
             [](std::istream& s) { s.seekg(-1); },
             [](std::istream& s) { s.seekg(-6000, std::ios_base::cur); }})
    {
        // Clearing first keeps a failure from the previous attempt from making this check pass.
        // Every target lies outside 0..5000: the last read left the position at 5000, so -6000
        // from the current position is negative.
        in->clear();
        seek(*in);
        EXPECT_TRUE(in->fail());
    }
}

TEST_F(ZlibStreamTest, SeekingASuspendedReader)
{
    auto a = Open("one");
    EXPECT_EQ(ReadCount(*a, 600), one.substr(0, 600));
    auto b = Open("two");
    EXPECT_EQ(ReadCount(*b, 100), two.substr(0, 100));
    // b's reads left a's position at 600, and the relative seek below starts from there.
    EXPECT_EQ(a->tellg(), 600);
    a->seekg(-100, std::ios_base::cur);
    EXPECT_EQ(ReadCount(*a, 200), one.substr(500, 200));
    EXPECT_EQ(ReadCount(*b, 100), two.substr(100, 100));
    a->seekg(4500);
    EXPECT_EQ(ReadByCharacters(*a), one.substr(4500));
}

TEST_F(ZlibStreamTest, TextPositionsCountTheEntrysBytes)
{
    auto in = Open("lines", false); // a CR LF b CR LF c
    EXPECT_EQ(in->get(), 'a');
    // Positions count the entry's bytes, not the characters delivered. After "a\r\n" the position
    // is 3, although only 'a' and '\n' were returned.
    EXPECT_EQ(in->tellg(), 1);
    EXPECT_EQ(in->get(), '\n');
    const auto afterFirstLine = in->tellg();
    EXPECT_EQ(afterFirstLine, 3);
    EXPECT_EQ(ReadByCharacters(*in), "b\nc");
    in->clear();
    in->seekg(afterFirstLine);
    EXPECT_EQ(ReadByCharacters(*in), "b\nc");
    in->clear();
    in->seekg(0, std::ios_base::end);
    // The end is the entry's 7 bytes, not the 5 characters a text reader returns.
    EXPECT_EQ(in->tellg(), 7);
    in->seekg(-1, std::ios_base::end);
    EXPECT_EQ(in->get(), 'c');
}

// Every standard stream measures what is left the same way: from here to the end and back.
TEST_F(ZlibStreamTest, MeasuringWhatIsLeftKeepsTheBytesTheSame)
{
    for (const bool binary : {true, false})
    {
        for (const std::size_t start : {std::size_t{0}, std::size_t{7}, std::size_t{600}})
        {
            SCOPED_TRACE(std::to_string(start) + (binary ? " binary" : " text"));
            auto in = Open("mixed", binary);
            const std::string head = ReadCount(*in, start);
            const auto here = in->tellg();
            in->seekg(0, std::ios_base::end);
            const auto end = in->tellg();
            in->seekg(here);
            // In both modes the end is the entry's byte count. In text mode, here may exceed
            // start, because skipped carriage returns still count.
            EXPECT_EQ(end, static_cast<std::streamoff>(mixed.size()));
            EXPECT_EQ(end - here, static_cast<std::streamoff>(mixed.size() - here));
            const std::string all = head + ReadByBlocks(*in, 1000);
            // Equal content shows that the seek back to here resumed exactly where head stopped.
            EXPECT_EQ(all, binary ? mixed : WithoutCarriageReturns(mixed));
        }
    }
}

TEST_F(ZlibStreamTest, WritingStoresTheBytesUnchanged)
{
    const std::string content = BinaryContent(1000, 9);
    {
        TZipStream out(archive, "written.bin", std::ios_base::out | std::ios_base::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // This stream is closed by its destructor; the next one is closed explicitly with Close.
        EXPECT_EQ(out.tellp(), -1) << "a writing stream cannot tell or seek";
    }
    {
        TZipStream out(archive, "written.txt", std::ios_base::out);
        out << "a\r\nb\n";
        for (char c : std::string(3000, 'x'))
        {
            out.put(c);
        }
        out.Close();
        EXPECT_FALSE(out.fail());
        EXPECT_FALSE(out.IsOpen());
    }
    EXPECT_EQ(ReadByCharacters(*Open("written.bin")), content);
    // Writing in text mode keeps "\r\n" as it is: no line-end conversion happens on output.
    EXPECT_EQ(ReadByCharacters(*Open("written.txt")), "a\r\nb\n" + std::string(3000, 'x'));
    // Entries that were already in the archive stay readable after the two new ones are added.
    EXPECT_EQ(ReadByCharacters(*Open("one")), one);
    EXPECT_TRUE(Testing::PassesUnzipTest(directory.Path() / "a.zip"));
}

TEST_F(ZlibStreamTest, UnusableOpensAreRefusedWithoutAnException)
{
    // A reading stream refuses out with in, out with app or trunc, ate, and a mode with neither in
    // nor out. Each of these sets badbit instead of throwing.
    const std::ios_base::openmode refused[] = {
        std::ios_base::in | std::ios_base::out,
        std::ios_base::out | std::ios_base::app,
        std::ios_base::out | std::ios_base::trunc,
        std::ios_base::in | std::ios_base::ate,
        std::ios_base::binary,
    };
    for (const auto mode : refused)
    {
        TUnZipStream stream(archive, "one", mode);
        EXPECT_TRUE(stream.bad());
        EXPECT_FALSE(stream.IsOpen());
    }

    TUnZipStream open(archive, "one");
    EXPECT_TRUE(open.good());
    TZlibArchiveSourceFile* source =
        dynamic_cast<TZlibArchiveSourceFile*>(archive->GetSourceFile());
    // Opening the buffer again while it is open returns nullptr. The stream-level Open then sets
    // badbit, and the buffer keeps the entry "one".
    EXPECT_EQ(open.rdbuf()->Open(source, "two", std::ios_base::in), nullptr) << "already open";
    open.Open(archive, "two", std::ios_base::in);
    EXPECT_TRUE(open.bad());
    EXPECT_EQ(open.rdbuf()->GetName(), "one");

    TUnZipStream closed;
    // A default-constructed stream has no entry: reading yields eof, and Close sets badbit.
    EXPECT_EQ(closed.get(), std::char_traits<char>::eof());
    closed.Close();
    EXPECT_TRUE(closed.bad());
}

TEST_F(ZlibStreamTest, MissingEntry)
{
    try
    {
        // A missing entry, unlike a refused mode, throws from the constructor.
        TUnZipStream stream(archive, "three");
        FAIL() << "opened a missing entry";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "three does not exist");
    }
    EXPECT_EQ(ReadByCharacters(*Open("two")), two) << "the archive stays usable";
}

} // namespace
} // namespace Zlib
} // namespace Resource
} // namespace Quarvo
