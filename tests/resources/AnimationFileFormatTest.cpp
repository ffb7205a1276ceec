/*
 * Checks the file format, a kind plus a version text, that skeletal and general animations record
 * about what they were read from or saved to. LoadedFormat loads one file through a fresh manager
 * over a TRawFileSystem and reads the format while the file is locked. It then unlocks, unloads
 * everything and expects the format to survive the unload. The tests cover the example data files,
 * hand-written files whose version text is kept as written, formats after saves and refused saves,
 * and the unknown format of in-memory animations, clones and failed loads.
 */
#include <Quarvo/Resource.h>

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace
{

using System::TSharedPtr;
using EKind = TAnimationFileFormat::EKind;

// The format of `id` under `root` after a load through the manager of its kind.
template <class TManager, class TGet>
TAnimationFileFormat LoadedFormat(const std::string& root, const std::string& id, TGet get)
{
    // A new manager per call, so no earlier load from the same root is reused.
    const TSharedPtr<TManager> manager(
        new TManager(TSharedPtr<TFileSystem>(new TRawFileSystem(root))));
    // get is a pointer to the manager's getter; the result is used directly, so id must name a
    // file that manager accepts.
    const auto animation = (manager.Get()->*get)(TFileID(id));
    animation->LoadLock();
    const TAnimationFileFormat format = animation->GetFileFormat();
    animation->LoadUnlock();
    // An unload keeps what the animation was read from.
    manager->UnloadAllResource();
    EXPECT_EQ(animation->GetFileFormat(), format) << id;
    return format;
}

TAnimationFileFormat SkeletalFormat(const std::string& root, const std::string& id)
{
    return LoadedFormat<TSkeletalAnimationManager>(
        root, id, &TSkeletalAnimationManager::GetSkeletalAnimation);
}

TAnimationFileFormat GeneralFormat(const std::string& root, const std::string& id)
{
    return LoadedFormat<TGeneralAnimationManager>(root, id,
                                                  &TGeneralAnimationManager::GetGeneralAnimation);
}

TEST(AnimationFileFormatTest, EveryFormatIsRememberedWithItsVersion)
{
    const std::string data = std::string(QUARVO_EXAMPLE_DATA) + "/";
    const struct
    {
        std::string id;
        TAnimationFileFormat expected;
        const char* text;
    } cases[] = {
        {"hero_walk.san", {EKind::Binary, "6.1"}, "binary 6.1"},
        {"hero_idle_v60.san", {EKind::Binary, "6.0"}, "binary 6.0"},
        {"hero_walk.san.xml", {EKind::XML, "6"}, "XML 6"},
        {"door.gan", {EKind::Binary, "6.0"}, "binary 6.0"},
        {"door.gan.xml", {EKind::XML, "6"}, "XML 6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Any id containing .san goes to the skeletal manager, including hero_walk.san.xml; the
        // rest, here door.gan and door.gan.xml, go to the general one.
        const bool skeletal = c.id.find(".san") != std::string::npos;
        const TAnimationFileFormat format =
            skeletal ? SkeletalFormat(data, c.id) : GeneralFormat(data, c.id);
        EXPECT_EQ(format, c.expected);
        // ToString joins kind and version with a space, as the text column spells out.
        EXPECT_EQ(format.ToString(), c.text);
    }
}

TEST(AnimationFileFormatTest, VersionTextIsTakenAsTheFileWritesIt)
{
    Testing::TTempDirectory directory;
    // This file has no version wrapper, so the format is XML with an empty version, and ToString
    // gives just XML with no trailing space.
    directory.Write("plain.gan.xml", "<Animations><TransformAnimations FrameCount=\"0\" "
                                     "FrameRate=\"10\"/></Animations>");
    // The attribute value 6.0 must be kept as written rather than shortened to 6.
    directory.Write("written.san.xml", "<VerUzurovud Version=\"6.0\"><Animations/></VerUzurovud>");
    // A 256-byte zero-filled header whose first 24 bytes are the header text, followed by more
    // zero bytes. The version 6.10 must come back as 6.10, not 6.1.
    std::string header(256, '\0');
    header.replace(0, 24, "VerUzurovud Version 6.10");
    directory.Write("long.san", header + std::string(4 * 8 + 8, '\0'));

    const TAnimationFileFormat plain = GeneralFormat(directory.Root(), "plain.gan.xml");
    EXPECT_EQ(plain, (TAnimationFileFormat{EKind::XML, ""}));
    EXPECT_EQ(plain.ToString(), "XML");
    EXPECT_EQ(SkeletalFormat(directory.Root(), "written.san.xml"),
              (TAnimationFileFormat{EKind::XML, "6.0"}));
    EXPECT_EQ(SkeletalFormat(directory.Root(), "long.san"),
              (TAnimationFileFormat{EKind::Binary, "6.10"}));
}

TEST(AnimationFileFormatTest, ASaveRecordsTheSavedFormat)
{
    Testing::TTempDirectory directory;
    // The files are copied so that saves write into the temporary directory and leave the example
    // data untouched.
    for (const char* name : {"hero_walk.san.xml", "hero_idle_v60.san", "door.gan.xml"})
    {
        std::filesystem::copy_file(std::filesystem::path(QUARVO_EXAMPLE_DATA) / name,
                                   directory.Path() / name);
    }
    const TSharedPtr<TFileSystem> fileSystem(new TRawFileSystem(directory.Root()));
    // Both managers share one file system over the temporary directory.
    const TSharedPtr<TSkeletalAnimationManager> skeletal(new TSkeletalAnimationManager(fileSystem));
    const TSharedPtr<TGeneralAnimationManager> general(new TGeneralAnimationManager(fileSystem));

    for (const char* name : {"hero_walk.san.xml", "hero_idle_v60.san"})
    {
        SCOPED_TRACE(name);
        const auto animation = skeletal->GetSkeletalAnimation(TFileID(name));
        animation->LoadLock();
        // Saving from XML 6 or from binary 6.0 alike yields binary 6.1 for a skeletal animation.
        // The new name only appends .san, giving for example saved_hero_walk.san.xml.san.
        animation->Save(TFileID(std::string("saved_") + name + ".san"));
        EXPECT_EQ(animation->GetFileFormat(), (TAnimationFileFormat{EKind::Binary, "6.1"}));
        animation->LoadUnlock();
    }

    const auto door = general->GetGeneralAnimation(TFileID("door.gan.xml"));
    door->LoadLock();
    // A refused save leaves the format the animation was read from.
    EXPECT_THROW(door->Save(TFileID("refused.gan.xml")), std::runtime_error);
    EXPECT_EQ(door->GetFileFormat(), (TAnimationFileFormat{EKind::XML, "6"}));
    // A general animation saves as binary 6.0, not 6.1.
    door->Save(TFileID("saved_door.gan"));
    EXPECT_EQ(door->GetFileFormat(), (TAnimationFileFormat{EKind::Binary, "6.0"}));
    door->LoadUnlock();

    // Reading the saved file again through a fresh manager shows that the file itself carries
    // binary 6.1.
    EXPECT_EQ(SkeletalFormat(directory.Root(), "saved_hero_walk.san.xml.san"),
              (TAnimationFileFormat{EKind::Binary, "6.1"}));
}

TEST(AnimationFileFormatTest, NoFileMeansNoFormat)
{
    // Constructed without a file, it has no format and an empty ToString.
    TGeneralAnimation inMemory;
    EXPECT_FALSE(inMemory.GetFileFormat().IsKnown());
    EXPECT_EQ(inMemory.GetFileFormat().ToString(), "");

    Testing::TTempDirectory directory;
    std::filesystem::copy_file(std::filesystem::path(QUARVO_EXAMPLE_DATA) / "door.gan",
                               directory.Path() / "door.gan");
    const TSharedPtr<TGeneralAnimationManager> manager(new TGeneralAnimationManager(
        TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root()))));
    const auto door = manager->GetGeneralAnimation(TFileID("door.gan"));
    door->LoadLock();
    door->LoadUnlock();
    ASSERT_TRUE(door->GetFileFormat().IsKnown());
    // A clone is blank, and so is its format.
    const TSharedPtr<TResource> clone = door->Clone();
    const auto* cloned = dynamic_cast<const TAnimation*>(clone.Get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_FALSE(cloned->GetFileFormat().IsKnown());

    // A load that fails has read nothing: the format is unknown until a load succeeds.
    manager->UnloadAllResource();
    // The unload before this keeps the known format, so the unknown result below comes from the
    // failed load clearing it.
    directory.Write("door.gan", "not an animation");
    EXPECT_THROW(door->LoadLock(), std::runtime_error);
    EXPECT_FALSE(door->GetFileFormat().IsKnown());
}

} // namespace
} // namespace Resource
} // namespace Quarvo
