/*
 * Exercises the resource manager through the test text resource kind: lookup and creation, the
 * reaction to changed or vanished files, the load-all cursor, removal, re-identification, swapping
 * cache strategies, and teardown. Each fixture writes three files, stamps them with modification
 * time 1000, and builds the manager on a file system that counts resets and a strategy that
 * records every call as an "Event:identifier" string. Tests compare those strings to pin which
 * calls reach the strategy and in what order. Moving a file's time to another value is how a test
 * makes the manager see a change.
 */
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/System/Logger.h>

#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestResource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <utime.h>

namespace Quarvo
{
namespace Testing
{
namespace
{

using Resource::TRawFileSystem;
using Resource::TResourceNotFoundException;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

/// A directory file system that counts its resets.
class TCountingFileSystem : public TRawFileSystem
{
public:
    using TRawFileSystem::TRawFileSystem;
    // Counts resets without calling the base Reset, so tests can see exactly when the manager
    // reset the file system after a change.
    void Reset() override { ++resets; }
    int resets = 0;
};

// utime sets the access and modification times to whole seconds. The ASSERT inside this void
// helper returns only from the helper, not from the calling test.
void SetModificationTime(const std::filesystem::path& file, long seconds)
{
    utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

class ResourceManagerTest : public ::testing::Test
{
protected:
    // Each file holds its own name as content, so a test can tell which file a load read, and a
    // fixed time of 1000 lets tests change it to 2000 or 3000 and be sure it differs.
    ResourceManagerTest()
    {
        for (const char* name : {"Hero/Walk.txt", "b.txt", "c.txt"})
        {
            SetModificationTime(directory.Write(name, name), 1000);
        }
        manager = new TTextResourceManager(fileSystem, strategy);
    }

    TTempDirectory directory;
    TSharedPtr<TCountingFileSystem> fileSystem{new TCountingFileSystem(directory.Root())};
    TSharedPtr<TRecordingStrategy> strategy{new TRecordingStrategy()};
    TSharedPtr<TTextResourceManager> manager;
};

// Backslash and case variants resolve to one resource: the strategy hears one Add, and a lookup
// alone loads nothing.
TEST_F(ResourceManagerTest, LookupIsCaseInsensitiveAndCreatesOnce)
{
    TSharedPtr<TTextResource> first = manager->GetText("Hero/Walk.txt");
    TSharedPtr<TTextResource> second = manager->GetText("hero\\walk.TXT");
    EXPECT_EQ(first, second);
    EXPECT_EQ(manager->GetResourceCount(), 1u);
    EXPECT_THAT(strategy->events, ElementsAre("Add:Hero/Walk.txt"));
    EXPECT_FALSE(first->IsLoaded());
}

// GetResource only looks up. GetText on a missing file throws and registers nothing.
TEST_F(ResourceManagerTest, BaseLookupNeverCreates)
{
    EXPECT_FALSE(manager->GetResource("b.txt"));
    EXPECT_THROW(manager->GetText("missing.txt"), TResourceNotFoundException);
    EXPECT_EQ(manager->GetResourceCount(), 0u);
    EXPECT_THAT(strategy->events, IsEmpty());
}

// With the file unchanged, a lookup leaves everything alone. After new content and a new time, a
// lookup unloads the unlocked resource, resets the file system once and keeps the same object, so
// the next load reads the new text.
TEST_F(ResourceManagerTest, ChangedFileUnloadsAnUnlockedResourceAndResetsTheFileSystem)
{
    TSharedPtr<TTextResource> resource = manager->GetText("b.txt");
    resource->LoadLock();
    resource->LoadUnlock();

    manager->GetText("b.txt");
    EXPECT_TRUE(resource->IsLoaded()) << "unchanged file: nothing happens";
    EXPECT_EQ(fileSystem->resets, 0);

    directory.Write("b.txt", "new content");
    SetModificationTime(directory.Path() / "b.txt", 2000);
    EXPECT_EQ(manager->GetResource("B.TXT"), resource);
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_EQ(fileSystem->resets, 1);

    resource->LoadLock();
    EXPECT_EQ(resource->text, "new content");
}

TEST_F(ResourceManagerTest, ChangedFileOfALockedResourceRecordsTheNewTimeOnly)
{
    TSharedPtr<TTextResource> resource = manager->GetText("b.txt");
    resource->LoadLock();
    // The time changes while the resource is locked: the lookup still resets the file system but
    // keeps the data. It records the new time, so after the unlock the next lookup sees no change
    // and does not unload.
    SetModificationTime(directory.Path() / "b.txt", 3000);
    manager->GetResource("b.txt");
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(fileSystem->resets, 1);

    resource->LoadUnlock();
    manager->GetResource("b.txt");
    EXPECT_TRUE(resource->IsLoaded()) << "the new time was recorded while locked";
}

TEST_F(ResourceManagerTest, VanishedFileUnloadsAndTheNextLoadFails)
{
    TSharedPtr<TTextResource> resource = manager->GetText("c.txt");
    resource->Load();
    // Once the file is gone, a lookup unloads the resource, and a later Load throws.
    std::filesystem::remove(directory.Path() / "c.txt");
    manager->GetResource("c.txt");
    EXPECT_FALSE(resource->IsLoaded());
    EXPECT_THROW(resource->Load(), std::runtime_error);
}

// On an empty manager, Begin reports 0 and there is nothing to load. GetNextResource peeks at the
// cursor, and LoadNextResource loads that same resource and moves on; the loop ends only because
// it advances. The writable resource is visited but not loaded, and after End, Skip yields
// nothing.
TEST_F(ResourceManagerTest, LoadAllIterationVisitsEachResourceOnce)
{
    EXPECT_EQ(manager->LoadAllResourceBegin(), 0u);
    EXPECT_FALSE(manager->LoadNextResource());

    manager->GetText("b.txt");
    manager->GetText("c.txt");
    TSharedPtr<TTextResource> writable = manager->GetText("Hero/Walk.txt");
    writable->SetReadOnly(false);

    ASSERT_EQ(manager->LoadAllResourceBegin(), 3u);
    std::set<std::string> seen;
    while (TSharedPtr<TResource> next = manager->GetNextResource())
    {
        EXPECT_EQ(manager->LoadNextResource(), next);
        seen.insert(next->GetFileID().str());
        EXPECT_EQ(next->IsLoaded(), next != writable) << "writable resources are not loaded";
    }
    manager->LoadAllResourceEnd();
    EXPECT_EQ(seen, (std::set<std::string>{"Hero/Walk.txt", "b.txt", "c.txt"}));
    EXPECT_FALSE(manager->SkipNextResource());
}

TEST_F(ResourceManagerTest, FailedLoadKeepsTheCursorUntilSkipped)
{
    // Both resources fail their next load because the visiting order is not fixed, and whichever
    // comes first must fail.
    manager->GetText("b.txt")->failNextLoad = true;
    manager->GetText("c.txt")->failNextLoad = true;
    manager->LoadAllResourceBegin();
    TSharedPtr<TResource> first = manager->GetNextResource();
    // A failed load leaves the cursor where it was. SkipNextResource returns that resource and
    // moves past it without loading it.
    EXPECT_THROW(manager->LoadNextResource(), std::runtime_error);
    EXPECT_EQ(manager->GetNextResource(), first);
    EXPECT_EQ(manager->SkipNextResource(), first);
    EXPECT_FALSE(first->IsLoaded());
    EXPECT_NE(manager->GetNextResource(), first);
}

TEST_F(ResourceManagerTest, RemovedResourceStaysUsableAndIsRecreatedOnLookup)
{
    TSharedPtr<TTextResource> resource = manager->GetText("b.txt");
    resource->LoadLock();
    // Removal matches the identifier case-insensitively and only unregisters: the locked resource
    // keeps its data and its manager pointer.
    manager->RemoveResource("B.txt");
    EXPECT_EQ(manager->GetResourceCount(), 0u);
    EXPECT_TRUE(resource->IsLoaded());
    EXPECT_EQ(resource->GetResourceManager(), manager.Get());
    EXPECT_EQ(resource->text, "b.txt");

    // A lookup after removal creates a new object, and removing the old one by pointer leaves the
    // new registration alone because the old one is no longer registered. The events show the
    // strategy heard the Load and Use of the first lock, then one Remove and a fresh Add.
    TSharedPtr<TTextResource> again = manager->GetText("b.txt");
    EXPECT_NE(again, resource);
    manager->RemoveResource(TSharedPtr<TResource>(resource)); // no longer registered: no effect
    EXPECT_EQ(manager->GetResource("b.txt"), again);
    EXPECT_THAT(strategy->events,
                ElementsAre("Add:b.txt", "Load:b.txt", "Use:b.txt", "Remove:b.txt", "Add:b.txt"));
}

TEST_F(ResourceManagerTest, ChangeFileIdOntoATakenIdentifierRemovesTheOtherProperly)
{
    TSharedPtr<TTextResource> b = manager->GetText("b.txt");
    TSharedPtr<TTextResource> c = manager->GetText("c.txt");
    strategy->events.clear();

    // The target identifier is held by c, so c is unregistered, and the strategy hears only that
    // Remove. b takes the new spelling exactly as given, and lookups find it case-insensitively.
    manager->ChangeFileID(TSharedPtr<TResource>(b), "C.TXT");
    EXPECT_EQ(b->GetFileID().str(), "C.TXT");
    EXPECT_EQ(manager->GetResource("c.txt"), b);
    EXPECT_FALSE(manager->GetResource("b.txt"));
    EXPECT_EQ(manager->GetResourceCount(), 1u);
    EXPECT_THAT(strategy->events, ElementsAre("Remove:c.txt"));

    // Moving a resource that is not registered under its own identifier leaves the one that
    // is registered there alone.
    TSharedPtr<TResource> clone = c->Clone();
    // The clone carries c's identifier, yet the entry under it is b; moving the clone must not
    // unregister b.
    clone->SetFileID("C.TXT");
    manager->ChangeFileID(clone, "d.txt");
    EXPECT_EQ(manager->GetResource("c.txt"), b);
    EXPECT_EQ(manager->GetResource("d.txt"), clone);
}

TEST_F(ResourceManagerTest, SetCacheStrategyReRegistersEveryResource)
{
    manager->GetText("b.txt");
    manager->GetText("c.txt");
    strategy->events.clear();
    // Setting the same strategy again first removes every resource and then adds every resource
    // back: two removals, then two adds. The order within each half is not fixed, hence the
    // unordered matchers.
    manager->SetCacheStrategy(strategy);
    ASSERT_EQ(strategy->events.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(strategy->events.begin(), strategy->events.begin() + 2),
                UnorderedElementsAre("Remove:b.txt", "Remove:c.txt"));
    EXPECT_THAT(std::vector<std::string>(strategy->events.begin() + 2, strategy->events.end()),
                UnorderedElementsAre("Add:b.txt", "Add:c.txt"));

    TSharedPtr<TRecordingStrategy> other(new TRecordingStrategy());
    strategy->events.clear();
    // With a different strategy, the outgoing one hears only removals and the new one only adds.
    manager->SetCacheStrategy(other);
    EXPECT_THAT(strategy->events, UnorderedElementsAre("Remove:b.txt", "Remove:c.txt"))
        << "the outgoing strategy forgets every resource";
    EXPECT_EQ(manager->GetCacheStrategy(), other);
    EXPECT_THAT(other->events, UnorderedElementsAre("Add:b.txt", "Add:c.txt"))
        << "the new strategy only hears of them being added";
}

TEST_F(ResourceManagerTest, UnloadAllAndDestructionUnloadEverythingUnlocked)
{
    TSharedPtr<TTextResource> b = manager->GetText("b.txt");
    TSharedPtr<TTextResource> c = manager->GetText("c.txt");
    b->LoadLock();
    c->LoadLock();
    c->LoadUnlock();
    // UnloadAllResource skips b, which is still locked, and unloads c.
    manager->UnloadAllResource();
    EXPECT_TRUE(b->IsLoaded());
    EXPECT_FALSE(c->IsLoaded());

    c->LoadLock();
    c->LoadUnlock();
    b->LoadUnlock();
    // Dropping the fixture's pointer destroys the manager, which unloads every unlocked resource.
    // A reference count of 1 on b shows the registry has let go of it.
    manager = nullptr;
    EXPECT_FALSE(b->IsLoaded());
    EXPECT_FALSE(c->IsLoaded());
    EXPECT_EQ(b->GetRefCount(), 1u) << "the registry's reference is gone";
}

TEST_F(ResourceManagerTest, DestructionSurvivesAFailingUnload)
{
    TSharedPtr<TTextResource> resource = manager->GetText("b.txt");
    resource->Load();
    // The unload now throws. The logger's sink is swapped to capture the message that destruction
    // writes instead of failing, then restored so other tests log normally.
    resource->failNextUnload = true;
    std::ostringstream log;
    System::TLogger& logger = System::GetDefaultLogger();
    std::streambuf* previous = logger.SetSink(log.rdbuf());
    manager = nullptr;
    logger.SetSink(previous);
    EXPECT_NE(log.str().find("Cannot unload b.txt: unload failed on purpose"), std::string::npos)
        << log.str();
}

// A manager given only a file system still gets a strategy, one that leaves even a 1000-byte
// resource loaded after its unlock. A manager built with nothing has neither, and a lookup throws.
TEST(ResourceManagerDefaultsTest, FileSystemOnlyMeansADummyStrategy)
{
    TTempDirectory directory;
    directory.Write("big.txt", std::string(1000, 'x'));
    TSharedPtr<TTextResourceManager> manager(
        new TTextResourceManager(TSharedPtr<TFileSystem>(new TRawFileSystem(directory.Root()))));
    EXPECT_TRUE(manager->HasCacheStrategy());
    TSharedPtr<TTextResource> resource = manager->GetText("big.txt");
    resource->LoadLock();
    resource->LoadUnlock();
    EXPECT_TRUE(resource->IsLoaded());

    TSharedPtr<TTextResourceManager> bare(new TTextResourceManager());
    EXPECT_FALSE(bare->HasFileSystem());
    EXPECT_FALSE(bare->HasCacheStrategy());
    EXPECT_THROW(bare->GetText("big.txt"), std::runtime_error);
}

} // namespace
} // namespace Testing
} // namespace Quarvo
