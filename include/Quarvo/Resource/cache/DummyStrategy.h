#ifndef QUARVO_RESOURCE_CACHE_DUMMYSTRATEGY_H
#define QUARVO_RESOURCE_CACHE_DUMMYSTRATEGY_H

#include <Quarvo/Resource/cache/CacheStrategy.h>

namespace Quarvo
{
namespace Resource
{

/// A strategy that ignores every event and so never unloads anything.
class QUARVO_API TDummyStrategy : public TCacheStrategy
{
public:
    TDummyStrategy() = default;

protected:
    ~TDummyStrategy() override;

private:
    void OnAddResource(TResource* resource) override;
    void OnRemoveResource(TResource* resource) override;
    void OnLoadResource(TResource* resource) override;
    void OnUnloadResource(TResource* resource) override;
    void OnUseResource(TResource* resource) override;
    void OnResizeResource(TResource* resource, unsigned int previousSize) override;
};

} // namespace Resource
} // namespace Quarvo

#endif
