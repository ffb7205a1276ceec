#ifndef QUARVO_RESOURCE_CACHE_LEASTRECENTLYUSEDSTRATEGY_H
#define QUARVO_RESOURCE_CACHE_LEASTRECENTLYUSEDSTRATEGY_H

#include <Quarvo/Resource/cache/CacheStrategy.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

namespace Quarvo
{
namespace Resource
{

/// Keeps the total size of a manager's loaded resources at or under a limit by unloading the
/// unlocked resources that were load-locked least recently. A resource's time stamp lives in its
/// cache data word; 4294967295 marks one never used since it was added, the last to go.
///
/// The strategy remembers the size it counted for each load and subtracts exactly that at the
/// unload, so resizes during a load, and unloads it never saw the load of, cannot make the
/// current size drift or wrap. Loaded resources are kept ordered by stamp as uses happen, so an
/// eviction costs a logarithmic step, not a sort of everything tracked.
class QUARVO_API TLeastRecentlyUsedStrategy : public TCacheStrategy
{
public:
    /// The stamp of a resource that has not been used since it was added.
    static constexpr unsigned int kUnusedStamp = 0xFFFFFFFFu;

    explicit TLeastRecentlyUsedStrategy(unsigned int sizeLimit);

    unsigned int GetSizeLimit() const { return m_SizeLimit; }
    /// The sizes of the loads heard, less the unloads heard, adjusted by resizes; saturates
    /// at 4294967295.
    unsigned int GetCurrentSize() const;

protected:
    ~TLeastRecentlyUsedStrategy() override;

private:
    using TOrderKey = std::pair<unsigned int, std::uint64_t>; // stamp, then add sequence

    struct TEntry
    {
        unsigned int stamp = kUnusedStamp;
        std::uint64_t sequence = 0;
        unsigned int accountedSize = 0;
        bool tracked = false;   // told of by OnAddResource and not removed since
        bool accounted = false; // its load was counted and its unload not yet heard
    };

    void OnAddResource(TResource* resource) override;
    void OnRemoveResource(TResource* resource) override;
    void OnLoadResource(TResource* resource) override;
    void OnUnloadResource(TResource* resource) override;
    void OnUseResource(TResource* resource) override;
    void OnResizeResource(TResource* resource, unsigned int previousSize) override;

    void IncreaseTimeStamp();
    void EnforceConstraint();

    void Account(TResource* resource, TEntry& entry);
    void Unaccount(TResource* resource, TEntry& entry);
    void DropEntryIfIdle(TResource* resource, const TEntry& entry);
    void SetStamp(TResource* resource, TEntry& entry, unsigned int stamp);
    static TOrderKey KeyOf(const TEntry& entry) { return {entry.stamp, entry.sequence}; }
    bool IsCandidate(const TEntry& entry) const { return entry.tracked && entry.accounted; }

    unsigned int m_SizeLimit;
    std::uint64_t m_CurrentSize = 0;
    unsigned int m_TimeStamp = 0;
    std::uint64_t m_NextSequence = 0;
    std::unordered_map<TResource*, TEntry> m_Entries;
    // Tracked resources whose load is counted, least recently used first: the eviction order.
    std::map<TOrderKey, TResource*> m_EvictionOrder;
};

} // namespace Resource
} // namespace Quarvo

#endif
