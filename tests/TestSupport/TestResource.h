/*
 * Test doubles for the resource manager. TTextResource loads its whole file into a public string,
 * counts loads and unloads, and can be set to throw once from either. TMemoryResource does no file
 * work. TTextResourceManager adds a typed lookup for text resources. TRecordingStrategy logs each
 * cache notification as a string. Tests drive the manager and then read the counters, flags and
 * event list directly.
 */
#ifndef QUARVO_TESTS_TESTSUPPORT_TESTRESOURCE_H
#define QUARVO_TESTS_TESTSUPPORT_TESTRESOURCE_H

#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceManager.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Testing
{

using Resource::TCacheStrategy;
using Resource::TFileID;
using Resource::TFileSystem;
using Resource::TResource;
using Resource::TResourceManager;
using System::TSharedPtr;

/// A resource kind whose data is the text of its file; it can be saved back.
class TTextResource : public TResource
{
public:
    explicit TTextResource() = default;
    TTextResource(TResourceManager* manager, const TFileID& id) : TResource(manager, id) {}
    TTextResource(TResourceManager* manager, const TFileID& id, unsigned int size)
        : TResource(manager, id, size)
    {
    }
    // Copies the base and the text only; loadCount, unloadCount and the fail flags take their
    // initializers again, so a clone starts with zero counts and no failure pending.
    TTextResource(const TTextResource& other) : TResource(other), text(other.text) {}

    TSharedPtr<TResource> Clone() const override
    {
        return TSharedPtr<TResource>(new TTextResource(*this));
    }
    bool IsSavable() const override { return true; }

    using TResource::SetSize;

    // Filled by LoadResource with the whole file, emptied by UnloadResource, and written out
    // unchanged by SaveResource.
    std::string text;
    int loadCount = 0;
    int unloadCount = 0;
    // Each flag makes only the next call throw: it is cleared before the throw, so the call after
    // that runs normally.
    bool failNextLoad = false;
    bool failNextUnload = false;

protected:
    void LoadResource() override
    {
        // The count rises before the failure check, so a load that throws is still counted.
        ++loadCount;
        if (failNextLoad)
        {
            failNextLoad = false;
            throw std::runtime_error("load failed on purpose");
        }
        auto in = OpenFile(true);
        // Reads from the stream's current position to its end and replaces whatever text held
        // before.
        text.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
    }
    void UnloadResource() override
    {
        ++unloadCount;
        if (failNextUnload)
        {
            failNextUnload = false;
            throw std::runtime_error("unload failed on purpose");
        }
        text.clear();
    }
    void SaveResource() override
    {
        auto out = SaveFile(true);
        *out << text;
    }
};

/// A resource kind that cannot be saved and never touches a file when loading.
class TMemoryResource : public TResource
{
public:
    TMemoryResource() = default;
    explicit TMemoryResource(TResourceManager* manager) : TResource(manager) {}
    TMemoryResource(TResourceManager* manager, const TFileID& id, unsigned int size)
        : TResource(manager, id, size)
    {
    }
    TSharedPtr<TResource> Clone() const override
    {
        return TSharedPtr<TResource>(new TMemoryResource(*this));
    }
    using TResource::SetSize;

protected:
    // Both are empty: loading opens no file and unloading has nothing to free.
    void LoadResource() override {}
    void UnloadResource() override {}
};

/// A manager of text resources with a typed lookup, the way every resource kind has one.
class TTextResourceManager : public TResourceManager
{
public:
    TTextResourceManager() = default;
    explicit TTextResourceManager(TSharedPtr<TFileSystem> fileSystem) : TResourceManager(fileSystem)
    {
    }
    TTextResourceManager(TSharedPtr<TFileSystem> fileSystem, TSharedPtr<TCacheStrategy> strategy)
        : TResourceManager(fileSystem, strategy)
    {
    }

    // Returns the text resource for id through the manager's GetOrAddResource template, passing
    // this manager along.
    TSharedPtr<TTextResource> GetText(const TFileID& id)
    {
        return GetOrAddResource<TTextResource>(this, id);
    }

    using TResourceManager::AddResource;
};

/// A cache strategy that records every notification as "Event:identifier".
class TRecordingStrategy : public TCacheStrategy
{
public:
    std::vector<std::string> events;

private:
    void Record(const char* event, TResource* resource)
    {
        // An entry joins the event name and the file identifier, such as "Load:r0".
        events.push_back(std::string(event) + ":" + resource->GetFileID().str());
    }
    void OnAddResource(TResource* r) override { Record("Add", r); }
    void OnRemoveResource(TResource* r) override { Record("Remove", r); }
    void OnLoadResource(TResource* r) override { Record("Load", r); }
    void OnUnloadResource(TResource* r) override { Record("Unload", r); }
    void OnUseResource(TResource* r) override { Record("Use", r); }
    void OnResizeResource(TResource* r, unsigned int previous) override
    {
        // The previous size becomes part of the event name, so resource r1 resized from 100
        // records "Resize100:r1".
        Record(("Resize" + std::to_string(previous)).c_str(), r);
    }
};

} // namespace Testing
} // namespace Quarvo

#endif
