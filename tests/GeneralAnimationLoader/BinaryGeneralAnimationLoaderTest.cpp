/*
 * Tests the binary general animation loader through its stream interface. Each test builds file
 * bytes with the support helpers, loads them through LoadError from a seekable or an unseekable
 * stream, and checks the keys, tags, frame rate or error text. The fixture routes the default
 * logger into a string buffer for every test and restores the previous sink afterwards, so a test
 * can inspect what a failed load logged. Round trips compare the bytes SaveStream writes with the
 * bytes that were loaded.
 */
#include <Quarvo/Resource/GeneralAnimationLoader/BinaryGeneralAnimationLoader.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/AnimationFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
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

using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Testing::MakeKey;
using ::testing::StartsWith;
using Testing::TFileBytes;
using Testing::TUnseekableBuffer;

class BinaryGeneralAnimationLoaderTest : public ::testing::Test
{
protected:
    BinaryGeneralAnimationLoaderTest()
    {
        // SetSink returns the sink it replaces, and the destructor puts that sink back, so later
        // tests log as before.
        m_PreviousSink = System::GetDefaultLogger().SetSink(&log);
    }
    ~BinaryGeneralAnimationLoaderTest() override
    {
        System::GetDefaultLogger().SetSink(m_PreviousSink);
    }

    // The message of the failure of loading `bytes`, from a seekable or an unseekable stream;
    // empty when the load succeeds.
    std::string LoadError(const std::string& bytes, bool seekable = true)
    {
        // Both streams are built over the same bytes on every call, and `seekable` picks the one
        // that is read, so one case can exercise both the sized and the unsized reading of the
        // loader.
        TUnseekableBuffer unseekable(bytes);
        std::istringstream seekableStream(bytes);
        std::istream unseekableStream(&unseekable);
        try
        {
            loader->LoadStream(seekable ? static_cast<std::istream&>(seekableStream)
                                        : unseekableStream,
                               keys, tags);
        }
        catch (const std::runtime_error& e)
        {
            // Only std::runtime_error is caught, so any other exception leaves the test as a
            // failure of its own.
            return e.what();
        }
        return std::string();
    }

    std::string Save()
    {
        std::ostringstream out;
        loader->SaveStream(out, keys, tags);
        return out.str();
    }

    static TFileBytes Header(int frameRate)
    {
        TFileBytes bytes;
        // The header text block is followed by the 32-bit frame rate; the tests append the key
        // count and everything after it.
        bytes.HeaderText("VerUzurovud Version 6.0").Int32(frameRate);
        return bytes;
    }

    TSharedPtr<TBinaryGeneralAnimationLoader> loader{new TBinaryGeneralAnimationLoader()};
    TGeneralAnimationLoader::TKeyList keys;
    TGeneralAnimationLoader::TTagTable tags;
    std::stringbuf log;

private:
    std::streambuf* m_PreviousSink;
};

TEST_F(BinaryGeneralAnimationLoaderTest, ReadsAndWritesTheFileByteForByte)
{
    // Tag records in the order the writer produces them: names in code-unit order, times in
    // list order; the UTF-8 name must survive as it is.
    const std::string file = Header(30)
                                 .UInt32(3)
                                 .Key(MakeKey(0))
                                 .Key(MakeKey(1))
                                 .Key(MakeKey(2))
                                 .UInt32(4)
                                 .Tag(7, "Jump")
                                 .Tag(2, "Schritt \xc3\xbc")
                                 .Tag(0, "Step")
                                 .Tag(15, "Step")
                                 .str();
    ASSERT_EQ(LoadError(file), "");

    EXPECT_EQ(loader->GetFrameRate(), 30);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(std::memcmp(keys[1].reserved, MakeKey(1).reserved, 4), 0);
    EXPECT_EQ(keys[2].translation, MakeKey(2).translation);
    EXPECT_EQ(keys[2].rotation, MakeKey(2).rotation);
    EXPECT_EQ(keys[2].scale, MakeKey(2).scale);
    // A tag time is its frame divided by the frame rate: frame 15 at 30 frames per second gives
    // 0.5, frame 0 gives 0, and the two "Step" records stay in file order.
    EXPECT_THAT(tags[u"Step"], ElementsAre(0.0f, 0.5f));
    EXPECT_THAT(tags[u"Jump"], ElementsAre(7.0f / 30.0f));
    EXPECT_THAT(tags[u"Schritt \u00fc"], ElementsAre(2.0f / 30.0f));

    // Saving must give back the file exactly, which also checks the keys' reserved bytes and the
    // order in which tag records are written.
    EXPECT_EQ(Save(), file);
}

TEST_F(BinaryGeneralAnimationLoaderTest, SavedTagTimesGoToTheNearestFrame)
{
    // 0.7 as a float lies just below 0.7: frame 7 must stay frame 7.
    const std::string file = Header(10).UInt32(0).UInt32(1).Tag(7, "Note").str();
    ASSERT_EQ(LoadError(file), "");
    EXPECT_LT(static_cast<double>(tags[u"Note"][0]), 0.7);
    EXPECT_EQ(Save(), file);

    tags.clear();
    // Times are multiplied by the frame rate and rounded to the nearest frame: 0.349 gives 3.49
    // and frame 3, 0.351 gives 3.51 and frame 4, -0.26 gives -2.6 and frame -3, and 1e30 saturates
    // at the largest 32-bit frame.
    tags[u"a"] = {0.349f, 0.351f, -0.26f, 1e30f};
    loader->SetFrameRate(10);
    EXPECT_EQ(Save(), Header(10)
                          .UInt32(0)
                          .UInt32(4)
                          .Tag(3, "a")
                          .Tag(4, "a")
                          .Tag(-3, "a")
                          .Tag(2147483647, "a")
                          .str());
}

TEST_F(BinaryGeneralAnimationLoaderTest, ChecksTheHeader)
{
    const char* const kNoHeader =
        "Invalid file format: the file does not start with the header text \"VerUzurovud "
        "Version\"";
    // Each header text is followed by frame rate 25 and a key count of 0, so an accepted header
    // must produce a load that reports rate 25.
    const struct
    {
        std::string text;
        const char* error; // null: accepted
    } cases[] = {
        {"VerUzurovud Version 6.0", nullptr},
        {"VerUzurovud Version 6", nullptr},
        {"VerUzurovud Version +6.000001", nullptr},
        {"VerUzurovud Version 6.0beta", nullptr}, // scanf stops after the number
        {"VerUzurovud Version 6.1", "File version is not supported: version 6.1; this reads 6.0"},
        {"VerUzurovud Version 5.99", "File version is not supported: version 5.99; this reads 6.0"},
        {"VerUzurovud Version ", "File version is not supported: version none; this reads 6.0"},
        {"VerUzurovud Version x6", "File version is not supported: version x6; this reads 6.0"},
        {"VerUzurovud Versoin 6.0", kNoHeader},
        {"VerUzurovud  Version 6.0", kNoHeader},
        {"VerUzurovud Version", kNoHeader},
        {"", kNoHeader},
        {std::string(256, 'V'), kNoHeader}, // no NUL in the block
    };
    for (const auto& c : cases)
    {
        TFileBytes file;
        file.HeaderText(c.text).Int32(25).UInt32(0);
        keys.clear();
        const std::string error = LoadError(file.str());
        if (c.error == nullptr)
        {
            EXPECT_EQ(error, "") << c.text;
            EXPECT_EQ(loader->GetFrameRate(), 25) << c.text;
        }
        else
        {
            // Every failure message carries the loader's prefix in front of the specific text.
            EXPECT_EQ(error, std::string("Error in loading general animation : ") + c.error)
                << c.text;
        }
    }
}

TEST_F(BinaryGeneralAnimationLoaderTest, RejectsCorruptFilesBeforeAllocatingForThem)
{
    const std::string twoKeys = Header(30).UInt32(2).Key(MakeKey(0)).Key(MakeKey(1)).str();
    // Each corrupt file expects two different substrings. When the stream knows its size, the
    // loader can compare a declared count with the bytes left and name that count; when it does
    // not, the failure is reported at the place where reading ran out.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* error;       // when the stream knows its size
        const char* unknownSize; // when it does not
    } cases[] = {
        {"empty", "", "ends inside the header", "ends inside the header"},
        {"header cut", twoKeys.substr(0, 258), "ends inside the header", "ends inside the header"},
        {"keys cut", twoKeys.substr(0, twoKeys.size() - 1), "too short for its 2 keys",
         "ends inside the keys"},
        {"huge key count", Header(30).UInt32(0xffffffff).Key(MakeKey(0)).str(),
         "too short for its 4294967295 keys", "ends inside the keys"},
        {"tag count cut", twoKeys + "\x01\x00", "ends inside the tag count",
         "ends inside the tag count"},
        {"huge tag count", TFileBytes().Bytes(twoKeys).UInt32(100000).Tag(1, "a").str(),
         "too short for its 100000 tag records", "ends inside a tag record"},
        {"empty tag name", TFileBytes().Bytes(twoKeys).UInt32(1).Int32(1).Int32(0).Bytes("x").str(),
         "invalid name length of 0", "invalid name length of 0"},
        {"negative tag length",
         TFileBytes().Bytes(twoKeys).UInt32(1).Int32(1).Int32(-4).Bytes("x").str(),
         "invalid name length of -4", "invalid name length of -4"},
        {"tag without NUL",
         TFileBytes().Bytes(twoKeys).UInt32(1).Int32(1).Int32(3).Bytes("abc").str(),
         "name without its terminating NUL", "name without its terminating NUL"},
        {"tag name cut",
         TFileBytes().Bytes(twoKeys).UInt32(1).Int32(1).Int32(100).Bytes("ab").str(),
         "too short for its 100 bytes of a tag name", "ends inside a tag name"},
        {"absurd tag length",
         TFileBytes().Bytes(twoKeys).UInt32(1).Int32(1).Int32(0x7fffffff).Bytes("x").str(),
         "too short for its 2147483647 bytes", "ends inside a tag name"},
    };
    for (const auto& c : cases)
    {
        // Each case runs on both kinds of stream, and keys and tags are cleared first so that
        // content from the previous run cannot carry over.
        for (const bool seekable : {true, false})
        {
            keys.clear();
            tags.clear();
            const std::string error = LoadError(c.bytes, seekable);
            EXPECT_THAT(error, StartsWith("Error in loading general animation : ")) << c.name;
            EXPECT_THAT(error, HasSubstr(seekable ? c.error : c.unknownSize)) << c.name;
        }
    }
    // The loader records the rethrow in the log that the fixture captures, and the entry names the
    // loader's source file.
    EXPECT_THAT(log.str(), HasSubstr("Exception is catched and re-throwed at: "
                                     "GeneralAnimationLoader/BinaryGeneralAnimationLoader.cpp "));
}

TEST_F(BinaryGeneralAnimationLoaderTest, AFileMayEndBeforeTheTagSection)
{
    // A file may stop right after its keys, with no tag count, or right after a key count of 0;
    // both kinds of stream must accept this and leave the tags empty.
    for (const bool seekable : {true, false})
    {
        keys.clear();
        ASSERT_EQ(LoadError(Header(24).UInt32(2).Key(MakeKey(0)).Key(MakeKey(1)).str(), seekable),
                  "");
        EXPECT_EQ(keys.size(), 2u);
        EXPECT_TRUE(tags.empty());

        keys.clear();
        ASSERT_EQ(LoadError(Header(24).UInt32(0).str(), seekable), "");
        EXPECT_TRUE(keys.empty());
    }
}

TEST_F(BinaryGeneralAnimationLoaderTest, ReportsAStreamThatFailsToTakeTheFile)
{
    keys = {MakeKey(0)};
    // An ostream constructed without a buffer has badbit set, so the first write fails and
    // SaveStream must report that failure as a runtime_error.
    std::ostream broken(nullptr);
    try
    {
        loader->SaveStream(broken, keys, tags);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Error in saving general animation : Cannot write to the output "
                               "stream");
    }
}

} // namespace
} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
