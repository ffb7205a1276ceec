/*
 * Walks the sample data directory, loads each regular file through whichever resource manager
 * claims its identifier, and sorts the files into those that load and those that throw. It then
 * compares both sets with fixed lists. LoadThroughItsManager asks the skeleton, general animation,
 * skeletal animation, scene and terrain managers in that order, so a file claimed by several goes
 * to the first. The other tests load identifiers that have no file in the directory. They also
 * check that the XML and binary forms and two binary versions of a skeletal animation read back
 * alike.
 */
#include <Quarvo/Resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace Quarvo
{
namespace
{

namespace fs = std::filesystem;
using System::TSharedPtr;

// Loads `id` through the typed manager of its kind over `root`; false when no kind reads it.
// Throws what the load throws.
bool LoadThroughItsManager(const std::string& root, const std::string& id)
{
    // Each call builds its own file system and manager, so no manager state carries over from one
    // file to the next.
    const TSharedPtr<Resource::TFileSystem> fileSystem(new Resource::TRawFileSystem(root));
    // Generic so it fits each manager's resource pointer type. LoadLock forces the load and so
    // surfaces any exception, and the unlock right after releases the lock again.
    const auto load = [](auto resource)
    {
        resource->LoadLock();
        resource->LoadUnlock();
        return true;
    };
    const Resource::TFileID file(id);
    // The first manager whose IsFileSupported accepts the identifier decides, and the later ones
    // are not asked.
    if (Resource::TSkeletonManager::IsFileSupported(file))
    {
        return load(
            TSharedPtr<Resource::TSkeletonManager>(new Resource::TSkeletonManager(fileSystem))
                ->GetSkeleton(file));
    }
    if (Resource::TGeneralAnimationManager::IsFileSupported(file))
    {
        return load(TSharedPtr<Resource::TGeneralAnimationManager>(
                        new Resource::TGeneralAnimationManager(fileSystem))
                        ->GetGeneralAnimation(file));
    }
    if (Resource::TSkeletalAnimationManager::IsFileSupported(file))
    {
        return load(TSharedPtr<Resource::TSkeletalAnimationManager>(
                        new Resource::TSkeletalAnimationManager(fileSystem))
                        ->GetSkeletalAnimation(file));
    }
    if (Resource::TSceneManager::IsFileSupported(file))
    {
        return load(TSharedPtr<Resource::TSceneManager>(new Resource::TSceneManager(fileSystem))
                        ->GetScene(file));
    }
    if (Resource::TTerrainManager::IsFileSupported(file))
    {
        return load(TSharedPtr<Resource::TTerrainManager>(new Resource::TTerrainManager(fileSystem))
                        ->GetTerrain(file));
    }
    // No kind claims the identifier, so the caller puts the file in neither set.
    return false;
}

TEST(SampleDataTest, EveryFileLoadsExceptTheBrokenOnes)
{
    const fs::path data = QUARVO_EXAMPLE_DATA;
    std::set<std::string> loaded;
    std::set<std::string> failed;
    // Recursion reaches the broken subdirectory, whose files become identifiers such as
    // broken/short.ted.
    for (const auto& entry : fs::recursive_directory_iterator(data))
    {
        if (!entry.is_regular_file())
        {
            continue;
        }
        // generic_string uses forward slashes, so <data>/broken/short.ted becomes broken/short.ted
        // on every platform, matching the expected sets.
        const std::string relative = entry.path().lexically_relative(data).generic_string();
        try
        {
            // The root carries a trailing slash, the form every test here gives to TRawFileSystem.
            if (LoadThroughItsManager(data.string() + "/", relative))
            {
                loaded.insert(relative);
            }
        }
        catch (const std::exception&)
        {
            // Only std::exception is caught; anything else thrown ends the test.
            failed.insert(relative);
        }
    }
    // Files with an extension no kind claims land in neither set, so these comparisons do not see
    // them.
    EXPECT_EQ(loaded, (std::set<std::string>{"door.gan", "door.gan.xml", "hero.skl.xml",
                                             "hero_idle_v60.san", "hero_walk.san",
                                             "hero_walk.san.xml", "island.ted", "level.scn.xml"}));
    EXPECT_EQ(failed,
              (std::set<std::string>{"broken/future_version.gan", "broken/malformed.scn.xml",
                                     "broken/short.ted", "broken/truncated.san"}));
}

TEST(SampleDataTest, TheArchiveServesWhatTheDirectoryLacks)
{
    const std::string root = std::string(QUARVO_EXAMPLE_DATA) + "/";
    for (const char* id : {"coin.gan", "props.scn.xml"})
    {
        // The file must be absent on disk, yet the load through the same root has to succeed.
        EXPECT_FALSE(fs::exists(root + id)) << id;
        EXPECT_TRUE(LoadThroughItsManager(root, id)) << id;
    }
}

TEST(SampleDataTest, BothSkeletalVersionsAndBothFormatsAgree)
{
    // One manager serves all three animations.
    const TSharedPtr<Resource::TSkeletalAnimationManager> manager(
        new Resource::TSkeletalAnimationManager(TSharedPtr<Resource::TFileSystem>(
            new Resource::TRawFileSystem(std::string(QUARVO_EXAMPLE_DATA) + "/"))));
    auto xml = manager->GetSkeletalAnimation("hero_walk.san.xml");
    auto binary = manager->GetSkeletalAnimation("hero_walk.san");
    auto old = manager->GetSkeletalAnimation("hero_idle_v60.san");
    // All three are locked before any getter is read, so every comparison sees loaded data.
    xml->LoadLock();
    binary->LoadLock();
    old->LoadLock();
    EXPECT_EQ(binary->GetBoneNames(), xml->GetBoneNames());
    EXPECT_EQ(old->GetBoneNames(), xml->GetBoneNames());
    // ASSERT rather than EXPECT, so a count mismatch stops the test before the fixed indexes below
    // are used.
    ASSERT_EQ(binary->GetKeyLists().size(), xml->GetKeyLists().size());
    EXPECT_EQ(binary->GetKeyLists()[3].size(), xml->GetKeyLists()[3].size());
    EXPECT_EQ(binary->GetKeyLists()[3][4].rotation, xml->GetKeyLists()[3][4].rotation);
    // Version 6.0 keys carry no scale: every one reads as 1.
    for (const auto& keys : old->GetKeyLists())
    {
        for (const auto& key : keys)
        {
            EXPECT_EQ(key.scale, 1.0f);
        }
    }
    // Checked for null first because the next line dereferences it.
    ASSERT_NE(binary->GetTagTimes(u"RightFoot"), nullptr);
    EXPECT_EQ(*binary->GetTagTimes(u"RightFoot"), *xml->GetTagTimes(u"RightFoot"));
}

} // namespace
} // namespace Quarvo
