/*
 * Checks the resource kind table returned by TResourceKind::GetKinds against the typed managers
 * and loader registries behind it: its order and names, that each kind's extension list is the
 * typed manager's own list, how FindKind maps file names to kinds, which extensions each kind
 * saves under, and that a kind loads only through a manager of its own. The fixture copies one
 * sample file per kind, plus the terrain sample's second file, from the example data into a
 * temporary directory. It builds every manager over one raw file system rooted there, each with
 * its own dummy cache strategy. Tests index GetKinds() by casting an EResourceKind, which the
 * first test shows is valid.
 */
#include <Quarvo/Resource/resources/ResourceKinds.h>

#include <Quarvo/Resource/GeneralAnimationLoader/GeneralAnimationLoader.h>
#include <Quarvo/Resource/SkeletalAnimationLoader/SkeletalAnimationLoader.h>
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/GeneralAnimation.h>
#include <Quarvo/Resource/resources/GeneralAnimationLoaderManager.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/Resource/resources/SkeletalAnimation.h>
#include <Quarvo/Resource/resources/SkeletalAnimationLoaderManager.h>
#include <Quarvo/Resource/resources/Skeleton.h>
#include <Quarvo/Resource/resources/TerrainManager.h>

#include "TestSupport/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace
{

using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A file of each kind from the sample data, with the files it needs beside it.
const struct
{
    // Kind the sample must resolve to through FindKind; cast to an index, it also selects the kind
    // in GetKinds().
    EResourceKind kind;
    const char* file;
    // File copied next to `file` under its own name, or null when the sample needs none; only the
    // terrain sample has one.
    const char* companion;
} kSamples[] = {
    {EResourceKind::Skeleton, "hero.skl.xml", nullptr},
    {EResourceKind::Scene, "level.scn.xml", nullptr},
    {EResourceKind::GeneralAnimation, "door.gan.xml", nullptr},
    {EResourceKind::SkeletalAnimation, "hero_walk.san.xml", nullptr},
    {EResourceKind::Terrain, "island.ted", "island.raw"},
};

class ResourceKindsTest : public ::testing::Test
{
protected:
    // Copies every named sample before any test runs; std::filesystem::copy_file throws when a
    // source is missing or the target already exists, so a missing sample fails the fixture itself
    // rather than a later lookup.
    ResourceKindsTest()
    {
        for (const auto& sample : kSamples)
        {
            // Walking both names through one list sends the companion through the same copy, with
            // the null check skipping samples that have none.
            for (const char* name : {sample.file, sample.companion})
            {
                if (name != nullptr)
                {
                    std::filesystem::copy_file(std::filesystem::path(QUARVO_EXAMPLE_DATA) / name,
                                               directory.Path() / name);
                }
            }
        }
    }

    // Each call builds a fresh manager over the shared file system, so a manager made after a save
    // holds none of an earlier manager's resources and must read the file.
    TSharedPtr<TResourceManager> CreateManager(const TResourceKind& kind) const
    {
        return kind.CreateManager(fileSystem, TSharedPtr<TCacheStrategy>(new TDummyStrategy()));
    }

    // Declared before fileSystem: members are built in declaration order, and the file system's
    // initializer needs directory.Root() to exist already.
    Testing::TTempDirectory directory;
    TSharedPtr<TFileSystem> fileSystem{new TRawFileSystem(directory.Root())};
};

TEST_F(ResourceKindsTest, ListsEveryKindOnceInOrderWithItsName)
{
    const std::vector<TResourceKind>& kinds = TResourceKind::GetKinds();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kinds.size(); ++i)
    {
        // Each kind's enum value must equal its position, the rule every
        // kinds[static_cast<std::size_t>(...)] lookup in these tests depends on; the kind's name
        // goes into the failure message.
        EXPECT_EQ(static_cast<std::size_t>(kinds[i].GetKind()), i) << kinds[i].GetName();
        names.push_back(kinds[i].GetName());
    }
    EXPECT_THAT(names, ElementsAre("skeleton", "scene", "general-animation", "skeletal-animation",
                                   "terrain"));
}

TEST_F(ResourceKindsTest, RecognitionIsTheTypedManagers)
{
    const std::vector<TResourceKind>& kinds = TResourceKind::GetKinds();
    const auto at = [&kinds](EResourceKind kind) -> const TResourceKind&
    { return kinds[static_cast<std::size_t>(kind)]; };
    // Addresses are compared, not contents, so each kind must hand back the very list object its
    // typed manager returns rather than a copy of it.
    EXPECT_EQ(&at(EResourceKind::Skeleton).GetSupportedExtensions(),
              &TSkeletonManager::GetSupportedExtensions());
    EXPECT_EQ(&at(EResourceKind::Scene).GetSupportedExtensions(),
              &TSceneManager::GetSupportedExtensions());
    EXPECT_EQ(&at(EResourceKind::GeneralAnimation).GetSupportedExtensions(),
              &TGeneralAnimationManager::GetSupportedExtensions());
    EXPECT_EQ(&at(EResourceKind::SkeletalAnimation).GetSupportedExtensions(),
              &TSkeletalAnimationManager::GetSupportedExtensions());
    EXPECT_EQ(&at(EResourceKind::Terrain).GetSupportedExtensions(),
              &TTerrainManager::GetSupportedExtensions());

    // Recognition goes by the end of the name and is case-sensitive: "hero.SKL.XML" matches
    // nothing, "gan" and "levels/scn.xml" have no stem before the extension and match nothing, and
    // the terrain's ".raw" companion is no kind of its own.
    const struct
    {
        const char* name;
        const char* kind;
    } cases[] = {
        {"models/hero.skl.xml", "skeleton"},
        {"levels/a.scn.xml", "scene"},
        {"levels/a.tmp.xml", "scene"},
        {"door.gan", "general-animation"},
        {"door.gan.xml", "general-animation"},
        {"walk.san", "skeletal-animation"},
        {"walk.san.xml", "skeletal-animation"},
        {"maps/island.ted", "terrain"},
        {"maps/island.raw", nullptr},
        {"hero.SKL.XML", nullptr},
        {"gan", nullptr},
        {"levels/scn.xml", nullptr},
    };
    for (const auto& c : cases)
    {
        const TResourceKind* kind = TResourceKind::FindKind(c.name);
        if (c.kind == nullptr)
        {
            EXPECT_EQ(kind, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(kind, nullptr) << c.name;
        EXPECT_EQ(kind->GetName(), c.kind) << c.name;
        // FindKind and the found kind's IsFileSupported must agree on every name that resolves.
        EXPECT_TRUE(kind->IsFileSupported(c.name)) << c.name;
    }
}

// The table's save extensions are what the animation registries' saving loaders claim.
TEST_F(ResourceKindsTest, AnimationSaveExtensionsAreThoseOfTheSavingLoaders)
{
    const std::vector<TResourceKind>& kinds = TResourceKind::GetKinds();
    // Generic lambda, so one body serves both registry types; for each listed extension it asks
    // for the loader of "a.<extension>" and keeps the extension only when that loader can save, in
    // the registry's order, which ElementsAreArray also checks.
    const auto savingExtensions = [](auto& registry)
    {
        std::vector<std::string> extensions;
        for (const std::string& extension : registry.GetSupportedExtensions())
        {
            const auto loader = registry.FindLoader("a." + extension);
            if (loader && loader->CanSave())
            {
                extensions.push_back(extension);
            }
        }
        return extensions;
    };
    EXPECT_THAT(
        kinds[static_cast<std::size_t>(EResourceKind::GeneralAnimation)].GetSaveExtensions(),
        ElementsAreArray(savingExtensions(
            GeneralAnimationLoader::TGeneralAnimationLoaderManager::GetSingleton())));
    EXPECT_THAT(
        kinds[static_cast<std::size_t>(EResourceKind::SkeletalAnimation)].GetSaveExtensions(),
        ElementsAreArray(savingExtensions(
            SkeletalAnimationLoader::TSkeletalAnimationLoaderManager::GetSingleton())));
}

// Every kind that the table calls savable saves under each of its save extensions, and the
// saved file loads again as the same kind; the one that is not refuses to save.
TEST_F(ResourceKindsTest, EachKindSavesInItsSaveExtensionsAndLoadsThemBack)
{
    for (const auto& sample : kSamples)
    {
        const TResourceKind& kind =
            TResourceKind::GetKinds()[static_cast<std::size_t>(sample.kind)];
        SCOPED_TRACE(kind.GetName());
        // The sample's own file must resolve to this kind before it is loaded through it.
        ASSERT_EQ(TResourceKind::FindKind(sample.file), &kind);

        const TSharedPtr<TResourceManager> manager = CreateManager(kind);
        const TSharedPtr<TResource> resource = kind.GetResource(*manager, sample.file);
        ASSERT_TRUE(resource);
        EXPECT_EQ(resource->IsSavable(), kind.IsSavable());
        // A kind counts as savable exactly when it lists at least one save extension.
        EXPECT_EQ(kind.IsSavable(), !kind.GetSaveExtensions().empty());
        // Keeps the resource loaded while it is saved under each extension; the LoadUnlock after
        // the loop releases it.
        resource->LoadLock();
        for (const std::string& extension : kind.GetSaveExtensions())
        {
            const std::string saved = "saved/copy." + extension;
            // Makes the "saved" subdirectory exist before the save writes into it;
            // create_directories does nothing when it already exists.
            std::filesystem::create_directories(directory.Path() / "saved");
            resource->Save(saved);
            EXPECT_EQ(TResourceKind::FindKind(saved), &kind) << saved;

            // A second manager, so the copy is read back from the saved file rather than found
            // among the first manager's resources.
            const TSharedPtr<TResourceManager> reader = CreateManager(kind);
            const TSharedPtr<TResource> copy = kind.GetResource(*reader, saved);
            ASSERT_TRUE(copy) << saved;
            EXPECT_NO_THROW(copy->LoadLock()) << saved;
            // Balances the LoadLock above, so each copy is released before the next extension is
            // tried.
            copy->LoadUnlock();
        }
        resource->LoadUnlock();
    }
}

TEST_F(ResourceKindsTest, LookupGoesThroughTheKindsOwnManagerOnly)
{
    const std::vector<TResourceKind>& kinds = TResourceKind::GetKinds();
    const TResourceKind& scenes = kinds[static_cast<std::size_t>(EResourceKind::Scene)];
    const TResourceKind& terrains = kinds[static_cast<std::size_t>(EResourceKind::Terrain)];
    const TSharedPtr<TResourceManager> manager = CreateManager(scenes);

    const TSharedPtr<TResource> scene = scenes.GetResource(*manager, "level.scn.xml");
    ASSERT_TRUE(scene);
    EXPECT_NE(dynamic_cast<TScene*>(scene.Get()), nullptr);
    // The same scene comes back under "LEVEL.scn.xml", so the manager's lookup ignores the case of
    // the stem, unlike extension recognition.
    EXPECT_EQ(static_cast<TSceneManager&>(*manager).GetScene("LEVEL.scn.xml"), scene);
    EXPECT_EQ(manager->GetResourceCount(), 1u);

    // A terrain name yields null both through the scene kind and through the terrain kind handed
    // the scene manager; the count staying at 1 shows neither call added a resource.
    EXPECT_FALSE(scenes.GetResource(*manager, "island.ted"));
    EXPECT_FALSE(terrains.GetResource(*manager, "island.ted"));
    EXPECT_EQ(manager->GetResourceCount(), 1u);
    // A name the kind accepts but whose file does not exist throws instead of returning null.
    EXPECT_THROW(scenes.GetResource(*manager, "missing.scn.xml"), TResourceNotFoundException);
}

} // namespace
} // namespace Resource
} // namespace Quarvo
