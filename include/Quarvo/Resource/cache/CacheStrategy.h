#ifndef QUARVO_RESOURCE_CACHE_CACHESTRATEGY_H
#define QUARVO_RESOURCE_CACHE_CACHESTRATEGY_H

#include <Quarvo/Export.h>
#include <Quarvo/System/SharedPtr.h>

namespace Quarvo
{
namespace Resource
{

using System::TSharedObject;
using System::TSharedPtr;

class TResource;
class TResourceManager;

/// Decides which loaded resources of a manager are unloaded to stay within a memory budget.
/// Resources and managers tell it of six events; nothing else may call the notifications.
class QUARVO_API TCacheStrategy : public TSharedObject
{
protected:
    TCacheStrategy() = default;
    ~TCacheStrategy() override = 0;

private:
    friend class TResource;
    friend class TResourceManager;

    /// A manager registered `resource`, or the strategy was attached to a manager holding it.
    virtual void OnAddResource(TResource* resource) = 0;
    /// A manager dropped `resource` from its registry, or is detaching the strategy.
    virtual void OnRemoveResource(TResource* resource) = 0;
    /// `resource` is about to load; its loaded flag is still clear.
    virtual void OnLoadResource(TResource* resource) = 0;
    /// `resource` is about to unload.
    virtual void OnUnloadResource(TResource* resource) = 0;
    /// `resource` was load-locked, the only thing that counts as a use.
    virtual void OnUseResource(TResource* resource) = 0;
    /// `resource` changed size; its new size is already stored.
    virtual void OnResizeResource(TResource* resource, unsigned int previousSize) = 0;
};

} // namespace Resource
} // namespace Quarvo

#endif
