/*
 * Follows one resource through its life: construction and size, lock counting and loading, failed
 * loads, the read-only and writable states, size changes, saving, cloning, and use without a
 * manager. The fixture writes "alpha" (5 bytes) to a.txt and builds a manager with a recording
 * strategy. The strategy's event strings pin which resource calls reach it and in what order.
 */
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Quarvo
{
namespace Testing
{
namespace
{

using Resource::TRawFileSystem;
using Resource::TResourceNotFoundException;
using ::testing::ElementsAre;

class ResourceTest : public ::testing::Test
{
protected:
    ResourceTest()
    {
        directory.Write("a.txt", "alpha");
        manager = new TTextResourceManager(
            TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root())), strategy);
    }

    TTempDirectory directory;
    TSharedPtr<TRecordingStrategy> strategy{new TRecordingStrategy()};
    TSharedPtr<TTextResourceManager> manager;
};

TEST_F(ResourceTest, ConstructedForAnExistingFileTakesItsSizeAndIsNotLoaded)
{
    // The size comes from the file, 5 bytes for "alpha", unless a third argument such as 77 gives
    // it.
    TSharedPtr<TTextResource> resource(new TTextResource(manager.Get(), "a.txt"));
    EXPECT_EQ(resource->GetSize(), 5u);
    EXPECT_TRUE(resource->IsReadOnly());
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_FALSE(resource->IsModified());
    EXPECT_EQ(resource->GetResourceManager(), manager.Get());

    TSharedPtr<TTextResource> sized(new TTextResource(manager.Get(), "a.txt", 77));
    EXPECT_EQ(sized->GetSize(), 77u);
}

TEST_F(ResourceTest, ConstructedForAMissingFileThrowsNotFound)
{
    try
    {
        // The constructor itself throws when the file is missing. what() quotes the identifier
        // followed by " not found.", and comparing what() with itself as pointers checks that it
        // returns the same buffer on each call.
        TSharedPtr<TTextResource> resource(new TTextResource(manager.Get(), "anim/walk.xml"));
        FAIL() << "no exception";
    }
    catch (const TResourceNotFoundException& e)
    {
        EXPECT_EQ(e.GetFileID().str(), "anim/walk.xml");
        EXPECT_STREQ(e.what(), "'anim/walk.xml' not found.");
        EXPECT_EQ(e.what(), e.what());
    }
    EXPECT_STREQ(TResourceNotFoundException(Resource::TFileID()).what(), "'' not found.");
}

TEST_F(ResourceTest, LockLoadsOnceAndCountsEveryUse)
{
    TSharedPtr<TTextResource> resource = manager->GetText("a.txt");
    strategy->events.clear();

    // Only the first lock loads, so loadCount stays 1. Each lock reports a Use, which gives Load,
    // Use, Use in the events. Unlocks, the refused Unload, the second Unload and the second Load
    // report nothing, so the list ends with one Unload and one Load.
    resource->LoadLock();
    resource->LoadLock();
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(resource->text, "alpha");
    EXPECT_EQ(resource->loadCount, 1);
    EXPECT_EQ(resource->GetLoadLockCount(), 2u);

    resource->LoadUnlock();
    EXPECT_EQ(resource->GetLoadLockCount(), 1u);
    resource->Unload(); // locked: refused
    EXPECT_TRUE(resource->IsLoaded());

    resource->LoadUnlock();
    resource->LoadUnlock(); // unmatched: must not wrap around
    EXPECT_EQ(resource->GetLoadLockCount(), 0u);
    EXPECT_TRUE(resource->IsLoaded()); // unlocking never unloads

    resource->Unload();
    resource->Unload();
    resource->Load();
    resource->Load();
    EXPECT_THAT(strategy->events,
                ElementsAre("Load:a.txt", "Use:a.txt", "Use:a.txt", "Unload:a.txt", "Load:a.txt"));
    EXPECT_EQ(resource->unloadCount, 1);
}

TEST_F(ResourceTest, FailedLoadLeavesTheResourceUnloaded)
{
    TSharedPtr<TTextResource> resource = manager->GetText("a.txt");
    resource->failNextLoad = true;
    // The exception passes out of LoadLock with no lock counted. failNextLoad affects one load
    // only, so the retry succeeds.
    EXPECT_THROW(resource->LoadLock(), std::runtime_error);
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_EQ(resource->GetLoadLockCount(), 0u);
    resource->LoadLock();
    EXPECT_TRUE(resource->IsLoaded());
}

TEST_F(ResourceTest, WritableResourceHoldsALockOfItsOwn)
{
    TSharedPtr<TTextResource> resource = manager->GetText("a.txt");
    // Becoming writable takes one lock of its own. LoadLock and LoadUnlock are then ignored, a
    // second SetReadOnly(false) adds no lock, and only going back to read-only releases it.
    resource->SetReadOnly(false);
    EXPECT_EQ(resource->GetLoadLockCount(), 1u);
    resource->LoadLock(); // writable: ignored, nothing loads
    resource->LoadUnlock();
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_EQ(resource->GetLoadLockCount(), 1u);
    resource->SetReadOnly(false);
    EXPECT_EQ(resource->GetLoadLockCount(), 1u);
    resource->SetReadOnly(true);
    EXPECT_EQ(resource->GetLoadLockCount(), 0u);

    // A default-constructed resource starts writable and modified, and setting it read-only leaves
    // no lock.
    TSharedPtr<TTextResource> fresh(new TTextResource());
    EXPECT_FALSE(fresh->IsReadOnly());
    EXPECT_TRUE(fresh->IsModified());
    fresh->SetReadOnly(true);
    EXPECT_EQ(fresh->GetLoadLockCount(), 0u);
}

TEST_F(ResourceTest, SetSizeTellsTheStrategyThePreviousSize)
{
    TSharedPtr<TTextResource> resource = manager->GetText("a.txt");
    strategy->events.clear();
    // The strategy is told the previous size, which the recorder writes into the event as
    // "Resize5".
    resource->SetSize(300);
    EXPECT_EQ(resource->GetSize(), 300u);
    EXPECT_THAT(strategy->events, ElementsAre("Resize5:a.txt"));

    TSharedPtr<TTextResource> orphan(new TTextResource());
    orphan->SetSize(9); // no manager: stored only
    EXPECT_EQ(orphan->GetSize(), 9u);
}

TEST_F(ResourceTest, KindWithoutSaveResourceIsNotWritable)
{
    // This kind has no SaveResource, so it is not savable: Save throws "Resource not writable" and
    // the resource stays modified.
    TSharedPtr<TMemoryResource> resource(new TMemoryResource(manager.Get()));
    resource->Modify();
    EXPECT_FALSE(resource->IsSavable());
    try
    {
        resource->Save();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Resource not writable");
    }
    EXPECT_TRUE(resource->IsModified());
}

TEST_F(ResourceTest, SaveWithAnIdentifierRegistersAndWrites)
{
    TSharedPtr<TTextResource> created(new TTextResource());
    created->text = "new text";
    // No directory is created: the write fails, yet the move to the new identifier stays.
    EXPECT_THROW(created->Save(manager.Get(), "Out/New.txt"), std::runtime_error);
    EXPECT_TRUE(created->IsModified());
    EXPECT_EQ(created->GetFileID().str(), "Out/New.txt");
    EXPECT_EQ(manager->GetResource("Out/New.txt"), created);

    std::filesystem::create_directories(directory.Path() / "Out");
    // With the directory present, the write succeeds and clears the modified flag, and a lookup in
    // another case finds the same object.
    created->Save(manager.Get(), "Out/New.txt");
    EXPECT_FALSE(created->IsModified());
    EXPECT_EQ(directory.Read("Out/New.txt"), "new text");
    EXPECT_EQ(manager->GetResource("out/new.TXT"), created);

    created->text = "changed";
    created->Modify();
    // Save with no identifier writes to the current one.
    created->Save();
    EXPECT_FALSE(created->IsModified());
    EXPECT_EQ(directory.Read("Out/New.txt"), "changed");
}

TEST_F(ResourceTest, CloneIsUnregisteredUnloadedAndUnnamed)
{
    TSharedPtr<TTextResource> resource = manager->GetText("a.txt");
    resource->LoadLock();
    // The clone has no identifier, is not loaded and is writable. It keeps the manager and size
    // and is not registered, so the count stays 1.
    TSharedPtr<TResource> clone = resource->Clone();
    EXPECT_TRUE(clone->GetFileID().empty());
    EXPECT_FALSE(clone->IsLoaded());
    EXPECT_FALSE(clone->IsReadOnly());
    EXPECT_EQ(clone->GetResourceManager(), manager.Get());
    EXPECT_EQ(clone->GetSize(), 5u);
    EXPECT_EQ(manager->GetResourceCount(), 1u);

    // Saving under a name writes the clone's copied text and registers it, so the count reaches 2.
    clone->Save("copy.txt");
    EXPECT_EQ(directory.Read("copy.txt"), "alpha");
    EXPECT_EQ(manager->GetResourceCount(), 2u);
}

TEST(ResourceWithoutManagerTest, FileOperationsFailCleanly)
{
    // With no manager, both forms of Save throw. The resource is set read-only first because
    // LoadLock on a writable resource is ignored; read-only, the LoadLock throws and nothing
    // loads.
    TSharedPtr<TTextResource> resource(new TTextResource());
    resource->SetFileID("x.txt");
    EXPECT_THROW(resource->Save(Resource::TFileID("y.txt")), std::runtime_error);
    EXPECT_THROW(resource->Save(), std::runtime_error);
    resource->SetReadOnly(true);
    EXPECT_THROW(resource->LoadLock(), std::runtime_error);
    EXPECT_FALSE(resource->IsLoaded());
}

} // namespace
} // namespace Testing
} // namespace Quarvo
