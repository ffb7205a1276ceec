// Builds against the installed headers and library only: a resource kind of its own, served by
// a directory file system under a least-recently-used budget.
#include <Quarvo/Resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace Quarvo::Resource;

// Defines a resource kind whose loaded state is the whole text of its file, so the test can check
// what a load read and what the strategy counted for it.
class TNote : public TResource
{
public:
    TNote(TResourceManager* manager, const TFileID& id) : TResource(manager, id) {}
    TSharedPtr<TResource> Clone() const override { return TSharedPtr<TResource>(); }
    std::string text;

protected:
    void LoadResource() override
    {
        // The istreambuf_iterator pair copies the stream byte for byte without formatting, so
        // whitespace and line ends in the file are kept in text.
        auto in = OpenFile(false);
        text.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
    }
    // Clearing text here is what leaves an unloaded note with no content until the next load.
    void UnloadResource() override { text.clear(); }
};

class TNoteManager : public TResourceManager
{
public:
    TNoteManager(TSharedPtr<TFileSystem> fileSystem, TSharedPtr<TCacheStrategy> strategy)
        : TResourceManager(fileSystem, strategy)
    {
    }
    // Looks the identifier up first and creates and registers a TNote only on a miss, so two
    // identifiers that compare equal share one object; for a missing file this call throws, which
    // main relies on.
    TSharedPtr<TNote> GetNote(const TFileID& id)
    {
        TSharedPtr<TResource> resource = GetResource(id);
        if (!resource)
        {
            resource = new TNote(this, id);
            AddResource(resource);
        }
        // The downcast holds because, in this program, the only resources this manager registers
        // are the TNote objects created just above.
        return TSharedPtr<TNote>(static_cast<TNote*>(resource.Get()));
    }
};

int main()
{
    const auto directory = std::filesystem::temp_directory_path() / "quarvo-consumer";
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "note.txt") << "hello";

    // The budget is counted in the same unit as GetCurrentSize below, where the five-byte note
    // counts as 5.
    TSharedPtr<TLeastRecentlyUsedStrategy> strategy(new TLeastRecentlyUsedStrategy(1024));
    TSharedPtr<TNoteManager> manager(new TNoteManager(
        TSharedPtr<TFileSystem>(new TRawFileSystem(directory.string() + "/")), strategy));

    TSharedPtr<TNote> note = manager->GetNote("note.txt");
    // Identifier comparison folds ASCII case, so "NOTE.TXT" finds the note registered as
    // "note.txt" instead of creating a second one.
    int failures = manager->GetNote("NOTE.TXT") == note ? 0 : 1;
    try
    {
        manager->GetNote("missing.txt");
        // Reached only when no exception came, which counts as a failure.
        ++failures;
    }
    catch (const TResourceNotFoundException& e)
    {
        std::cout << "expected: " << e.what() << "\n";
    }
    // Loads the note if needed and pins it while its text and the strategy's size are checked.
    note->LoadLock();
    failures += note->text == "hello" ? 0 : 1;
    // Five is the length of "hello", the size the loaded note reports to the strategy.
    failures += strategy->GetCurrentSize() == 5 ? 0 : 1;
    note->LoadUnlock();

    // The library's own kinds: a typed manager, its file recognition and the table of kinds.
    TSharedPtr<TSceneManager> scenes(new TSceneManager(manager->GetFileSystem(), strategy));
    // A scene lookup over the same file system must give an empty pointer for a text note.
    failures += scenes->GetScene("note.txt") ? 1 : 0;
    // Recognition goes by file name alone: "maps/a.ted" must count as terrain and not as skeleton.
    failures += TTerrainManager::IsFileSupported("maps/a.ted") &&
                        !TSkeletonManager::IsFileSupported("maps/a.ted")
                    ? 0
                    : 1;
    // The kind table is searched by file name; "hero.skl.xml" must map to a kind named "skeleton"
    // that cannot be saved.
    const TResourceKind* kind = TResourceKind::FindKind("hero.skl.xml");
    failures += kind != nullptr && kind->GetName() == "skeleton" && !kind->IsSavable() ? 0 : 1;

    std::filesystem::remove_all(directory);
    std::cout << (failures == 0 ? "consumer: ok" : "consumer: FAILED") << std::endl;
    return failures == 0 ? 0 : 1;
}
