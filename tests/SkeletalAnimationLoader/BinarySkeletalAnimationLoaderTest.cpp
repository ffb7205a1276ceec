/*
 * Tests the binary skeletal animation loader, which reads and writes a file of fields in a fixed
 * order: header text with version, local translation and rotation, and frame rate, then bone
 * names, key lists and named tag times. Every load can run on a seekable string stream or on an
 * unseekable buffer, and some error messages differ between the two. The fixture sends the default
 * logger's output to a string buffer for the length of each test and restores the previous sink
 * afterwards. Files are built with TFileBytes in the field order the loader reads them.
 */
#include <Quarvo/Resource/SkeletalAnimationLoader/BinarySkeletalAnimationLoader.h>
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
namespace SkeletalAnimationLoader
{
namespace
{

using Math::Quaternion;
using Math::Vec3;
using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Testing::MakeKey;
using Testing::TFileBytes;
using Testing::TUnseekableBuffer;

// The seven floats are the local translation (1.5, -2, 0.25) followed by the rotation quaternion
// (0, 0.6, 0, 0.8), a unit quaternion because 0.6 * 0.6 + 0.8 * 0.8 = 1; the frame rate comes
// last.
TFileBytes Header(const std::string& version = "6.1", int frameRate = 30)
{
    TFileBytes bytes;
    bytes.HeaderText("VerUzurovud Version " + version)
        .Float(1.5f)
        .Float(-2.0f)
        .Float(0.25f)
        .Float(0.0f)
        .Float(0.6f)
        .Float(0.0f)
        .Float(0.8f)
        .Int32(frameRate);
    return bytes;
}

class BinarySkeletalAnimationLoaderTest : public ::testing::Test
{
protected:
    BinarySkeletalAnimationLoaderTest()
    {
        // Keeps the previous sink so that the destructor can put it back.
        m_PreviousSink = System::GetDefaultLogger().SetSink(&log);
    }
    ~BinarySkeletalAnimationLoaderTest() override
    {
        System::GetDefaultLogger().SetSink(m_PreviousSink);
    }

    // Loads `bytes` into fresh containers; returns the error message, empty on success.
    std::string Load(const std::string& bytes, bool seekable = true)
    {
        // Clearing first means each load starts from empty containers.
        names.clear();
        keys.clear();
        tags.clear();
        // Both streams are built on every call, and only the one selected by seekable is read.
        TUnseekableBuffer unseekable(bytes);
        std::istringstream seekableStream(bytes);
        std::istream unseekableStream(&unseekable);
        try
        {
            loader->LoadStream(seekable ? static_cast<std::istream&>(seekableStream)
                                        : unseekableStream,
                               names, keys, tags);
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return std::string();
    }

    std::string Save()
    {
        std::ostringstream out;
        // Writes whatever the containers hold after the last load.
        loader->SaveStream(out, names, keys, tags);
        return out.str();
    }

    TSharedPtr<TBinarySkeletalAnimationLoader> loader{new TBinarySkeletalAnimationLoader()};
    TSkeletalAnimationLoader::TBoneNames names;
    TSkeletalAnimationLoader::TKeyLists keys;
    TSkeletalAnimationLoader::TTagTable tags;
    std::stringbuf log;

private:
    std::streambuf* m_PreviousSink;
};

TEST_F(BinarySkeletalAnimationLoaderTest, ReadsAndWritesTheFileByteForByte)
{
    // The longest name the format holds, with a character outside the basic plane in it.
    const std::u16string longName = u"\U0001F9B4" + std::u16string(253, u'x');
    // The bone takes two UTF-16 units and the 253 x's take one each, so the name is 255 units
    // long.
    ASSERT_EQ(longName.size(), 255u);
    // Two bone names, two key lists of 2 and 1 keys, and a tag count of 2 with both tags named
    // Step, at frames 15 and 45.
    const std::string file = Header()
                                 .UInt32(2)
                                 .BoneName(u"Hips")
                                 .BoneName(longName)
                                 .UInt32(2)
                                 .UInt32(2)
                                 .Key(MakeKey(0))
                                 .Key(MakeKey(1))
                                 .UInt32(1)
                                 .Key(MakeKey(2))
                                 .UInt32(2)
                                 .Tag(15, "Step")
                                 .Tag(45, "Step")
                                 .str();
    // Set before loading; the file carries no scale, so the load keeps 2.5.
    loader->SetLocalScale(2.5f);
    ASSERT_EQ(Load(file), "");

    EXPECT_THAT(names, ElementsAre(u"Hips", longName));
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_EQ(keys[0].size(), 2u);
    ASSERT_EQ(keys[1].size(), 1u);
    EXPECT_EQ(std::memcmp(keys[1][0].reserved, MakeKey(2).reserved, 4), 0);
    EXPECT_EQ(keys[1][0].rotation, MakeKey(2).rotation);
    EXPECT_EQ(keys[0][1].scale, MakeKey(1).scale);
    EXPECT_EQ(loader->GetFrameRate(), 30);
    EXPECT_EQ(loader->GetLocalTranslation(), Vec3(1.5f, -2.0f, 0.25f));
    EXPECT_EQ(loader->GetLocalRotation(), Quaternion(0.0f, 0.6f, 0.0f, 0.8f));
    EXPECT_EQ(loader->GetLocalScale(), 2.5f); // the file has none
    // Frames 15 and 45 divided by the frame rate 30 give tag times 0.5 and 1.5.
    EXPECT_THAT(tags[u"Step"], ElementsAre(0.5f, 1.5f));

    // The saved bytes equal the input, so the header fields, name encoding and record layouts all
    // round-trip.
    EXPECT_EQ(Save(), file);
}

TEST_F(BinarySkeletalAnimationLoaderTest, ReadsVersionSixWithoutScales)
{
    // Version 6.0 keys are written without a scale, and the file ends without a tag count.
    const std::string file = Header("6.0")
                                 .UInt32(1)
                                 .BoneName(u"Root")
                                 .UInt32(1)
                                 .UInt32(2)
                                 .Key(MakeKey(1), false)
                                 .Key(MakeKey(2), false)
                                 .str();
    ASSERT_EQ(Load(file), "");
    ASSERT_EQ(keys[0].size(), 2u);
    EXPECT_EQ(keys[0][1].translation, MakeKey(2).translation);
    EXPECT_EQ(keys[0][1].rotation, MakeKey(2).rotation);
    // Keys read without a scale get a scale of 1.
    EXPECT_EQ(keys[0][0].scale, 1.0f);
    EXPECT_EQ(keys[0][1].scale, 1.0f);
    EXPECT_TRUE(tags.empty());

    // Written back as the current version, with 36-byte keys.
    TSkeletalAnimationLoader::TKeyList expected(2);
    expected[0] = MakeKey(1);
    expected[1] = MakeKey(2);
    expected[0].scale = expected[1].scale = 1.0f;
    // Beyond the version and key size, the saved file also gains a tag count of 0 that the 6.0
    // input did not have.
    EXPECT_EQ(Save(), Header("6.1")
                          .UInt32(1)
                          .BoneName(u"Root")
                          .UInt32(1)
                          .UInt32(2)
                          .Key(expected[0])
                          .Key(expected[1])
                          .UInt32(0)
                          .str());
}

// Long tracks are read in several pieces: every key must come out whole and in its place, for
// both record sizes and whether or not the stream can tell its size.
TEST_F(BinarySkeletalAnimationLoaderTest, ReadsLongTracksOfEitherRecordSizeKeyForKey)
{
    // Many keys in one list, so the track is read in several pieces.
    constexpr int Count = 20000;
    for (const bool withScales : {true, false})
    {
        TFileBytes bytes = Header(withScales ? "6.1" : "6.0");
        bytes.UInt32(1).BoneName(u"Root").UInt32(2).UInt32(Count);
        for (int i = 0; i < Count; ++i)
        {
            bytes.Key(MakeKey(i), withScales);
        }
        // A second list with one distinct key checks that reading stops exactly at the end of the
        // long list.
        bytes.UInt32(1).Key(MakeKey(-1), withScales);
        const std::string file = bytes.str();
        for (const bool seekable : {true, false})
        {
            SCOPED_TRACE(std::string(withScales ? "6.1" : "6.0") +
                         (seekable ? ", seekable" : ", unseekable"));
            ASSERT_EQ(Load(file, seekable), "");
            ASSERT_EQ(keys.size(), 2u);
            ASSERT_EQ(keys[0].size(), static_cast<std::size_t>(Count));
            ASSERT_EQ(keys[1].size(), 1u);
            // i = -1 stands for the single key of the second list.
            for (int i = -1; i < Count; ++i)
            {
                const TAnimationKey& key =
                    i < 0 ? keys[1][0] : keys[0][static_cast<std::size_t>(i)];
                const TAnimationKey expected = MakeKey(i);
                ASSERT_EQ(std::memcmp(key.reserved, expected.reserved, 4), 0) << i;
                ASSERT_EQ(key.translation, expected.translation) << i;
                ASSERT_EQ(key.rotation, expected.rotation) << i;
                // 6.0 records carry no scale, so every key in those runs reads as 1.
                ASSERT_EQ(key.scale, withScales ? expected.scale : 1.0f) << i;
            }
        }
    }
}

TEST_F(BinarySkeletalAnimationLoaderTest, ChecksTheHeader)
{
    const struct
    {
        const char* version;
        const char* error; // null: accepted
    } cases[] = {
        {"6.1", nullptr},
        {"6.10", nullptr},
        {"6.0", nullptr},
        {"6.2", "File version is not supported: version 6.2; this reads 6.0 and 6.1"},
        {"7", "File version is not supported: version 7; this reads 6.0 and 6.1"},
    };
    for (const auto& c : cases)
    {
        // Zero bone names and zero key lists with no tag count after them; accepted versions must
        // still load.
        const std::string error = Load(Header(c.version).UInt32(0).UInt32(0).str());
        EXPECT_EQ(error, c.error == nullptr ? "" : c.error) << c.version;
    }
    // A lower-case "version" fails the header text comparison.
    EXPECT_EQ(Load(TFileBytes().HeaderText("VerUzurovud version 6.1").str()),
              "Invalid file format: the file does not start with the header text \"VerUzurovud "
              "Version\"");
    // An XML document under a binary name, longer than the header block.
    EXPECT_EQ(Load("<?xml version=\"1.0\"?><VerUzurovud Version=\"6.1\">" + std::string(300, ' ') +
                   "</VerUzurovud>"),
              "Invalid file format: the file holds XML text, not the binary format its name "
              "selects");
    // The loader logs where it caught and rethrew the exception.
    EXPECT_THAT(log.str(), HasSubstr("Exception is catched and re-throwed at: "
                                     "SkeletalAnimationLoader/BinarySkeletalAnimationLoader.cpp "));
}

TEST_F(BinarySkeletalAnimationLoaderTest, KeepsDifferentNameAndListCounts)
{
    // One bone name but three key lists, holding 1, 0 and 1 keys, and no tags.
    const std::string file = Header()
                                 .UInt32(1)
                                 .BoneName(u"Only")
                                 .UInt32(3)
                                 .UInt32(1)
                                 .Key(MakeKey(0))
                                 .UInt32(0)
                                 .UInt32(1)
                                 .Key(MakeKey(1))
                                 .UInt32(0)
                                 .str();
    ASSERT_EQ(Load(file), "");
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(keys.size(), 3u);
    // The name and list counts are kept apart and saved back unchanged.
    EXPECT_EQ(Save(), file);
}

TEST_F(BinarySkeletalAnimationLoaderTest, RejectsCorruptFilesBeforeAllocatingForThem)
{
    // bones is the header plus one bone name; whole adds one key list of two keys and has no tag
    // count.
    const TFileBytes bones = TFileBytes().Bytes(Header().str()).UInt32(1).BoneName(u"Hips");
    const std::string whole =
        TFileBytes().Bytes(bones.str()).UInt32(1).UInt32(2).Key(MakeKey(0)).Key(MakeKey(1)).str();
    const struct
    {
        const char* name;
        std::string bytes;
        const char* error;       // when the stream knows its size
        const char* unknownSize; // when it does not
    } cases[] = {
        {"header cut", whole.substr(0, 270), "ends inside the header", "ends inside the header"},
        {"huge bone count", Header().UInt32(0xfffffff0).BoneName(u"a").str(),
         "too short for its 4294967280 bone names", "ends inside a bone name record"},
        {"long bone name", Header().UInt32(1).Int32(514).Bytes(std::string(514, 'a')).str(),
         "bone 0 has an invalid length of 514 bytes", "bone 0 has an invalid length of 514"},
        {"odd bone name", Header().UInt32(1).Int32(5).Bytes("a\0b\0\0\0").UInt32(0).str(),
         "invalid length of 5 bytes", "invalid length of 5 bytes"},
        {"empty bone name", Header().UInt32(1).Int32(0).UInt32(0).str(),
         "invalid length of 0 bytes", "invalid length of 0 bytes"},
        {"bone name without NUL",
         Header().UInt32(1).Int32(4).Bytes(std::string("a\0b\0", 4)).UInt32(0).str(),
         "bone 0 has no terminating NUL", "bone 0 has no terminating NUL"},
        {"bone name cut", Header().UInt32(1).Int32(8).Bytes(std::string("a\0b\0", 4)).str(),
         "ends inside a bone name", "ends inside a bone name"},
        {"huge list count", TFileBytes().Bytes(bones.str()).UInt32(0x7fffffff).UInt32(0).str(),
         "too short for its 2147483647 key lists", "ends inside a key count"},
        {"keys cut", whole.substr(0, whole.size() - 4), "too short for its 2 keys",
         "ends inside the keys"},
        {"huge key count", TFileBytes().Bytes(bones.str()).UInt32(1).UInt32(100000000).str(),
         "too short for its 100000000 keys", "ends inside the keys"},
        {"tag count cut", whole + std::string(3, '\0'), "ends inside the tag count",
         "ends inside the tag count"},
        {"tag without NUL", TFileBytes().Bytes(whole).UInt32(1).Int32(0).Int32(1).Bytes("a").str(),
         "name without its terminating NUL", "name without its terminating NUL"},
    };
    for (const auto& c : cases)
    {
        for (const bool seekable : {true, false})
        {
            // Every case runs on both streams, and each stream is checked against its own expected
            // wording.
            EXPECT_THAT(Load(c.bytes, seekable), HasSubstr(seekable ? c.error : c.unknownSize))
                << c.name;
        }
    }
    // The uncut file loads on both streams, so each failure above comes from its corruption alone.
    EXPECT_EQ(Load(whole), "");
    EXPECT_EQ(Load(whole, false), "");
}

TEST_F(BinarySkeletalAnimationLoaderTest, RefusesToWriteNamesTheFormatCannotHold)
{
    // 256 characters is one more than the format holds.
    names = {std::u16string(256, u'n')};
    keys.resize(1);
    std::ostringstream out;
    try
    {
        loader->SaveStream(out, names, keys, tags);
        // Reached only if SaveStream did not throw.
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(),
                     "The name of bone 0 has 256 characters; the file format holds at most 255");
    }

    names = {u"ok"};
    // A stream built with a null buffer starts in a bad state, so writing to it fails and
    // SaveStream must report that as a runtime_error.
    std::ostream broken(nullptr);
    EXPECT_THROW(loader->SaveStream(broken, names, keys, tags), std::runtime_error);
}

} // namespace
} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo
