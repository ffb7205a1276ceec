#ifndef QUARVO_BENCH_BENCHSUPPORT_H
#define QUARVO_BENCH_BENCHSUPPORT_H

#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>

#include <sstream>
#include <stdexcept>

namespace Quarvo
{
namespace Bench
{

using Resource::TCacheStrategy;
using Resource::TFileID;
using Resource::TFileSystem;
using Resource::TResource;
using Resource::TResourceManager;
using System::TSharedPtr;

/// A file system in which every file exists, is one byte long and never changes, so that the
/// benchmarks measure the library's own bookkeeping rather than the disk.
class TConstantFileSystem : public TFileSystem
{
public:
    bool IsExists(const TFileID&) override { return true; }
    unsigned int GetSize(const TFileID&) override { return 1; }
    long GetLastModificationTime(const TFileID&) override { return 1; }
    std::unique_ptr<std::istream> Open(const TFileID&, bool) override
    {
        return std::make_unique<std::istringstream>("x");
    }
    std::unique_ptr<std::ostream> Save(const TFileID&, bool) override
    {
        throw std::runtime_error("read only");
    }
    void Reset() override {}
};

/// A resource whose load and unload cost nothing.
class TEmptyResource : public TResource
{
public:
    TEmptyResource(TResourceManager* manager, const TFileID& id) : TResource(manager, id) {}
    TSharedPtr<TResource> Clone() const override { return TSharedPtr<TResource>(); }

protected:
    void LoadResource() override {}
    void UnloadResource() override {}
};

class TEmptyResourceManager : public TResourceManager
{
public:
    TEmptyResourceManager(const TSharedPtr<TFileSystem>& fileSystem,
                          const TSharedPtr<TCacheStrategy>& strategy)
        : TResourceManager(fileSystem, strategy)
    {
    }
    TSharedPtr<TResource> Get(const TFileID& id)
    {
        return GetOrAddResource<TEmptyResource>(this, id);
    }
};

/// The identifier of the i-th file of a large directory: every one shares the prefix.
inline TFileID NumberedFileID(int i)
{
    return TFileID("characters/hero/animations/clip" + std::to_string(i) + ".gan");
}

} // namespace Bench
} // namespace Quarvo

#endif
