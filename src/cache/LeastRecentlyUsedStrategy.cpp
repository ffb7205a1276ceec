#include <Quarvo/Resource/cache/LeastRecentlyUsedStrategy.h>

#include <Quarvo/Resource/core/Resource.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace Quarvo
{
namespace Resource
{

TLeastRecentlyUsedStrategy::TLeastRecentlyUsedStrategy(unsigned int sizeLimit)
    : m_SizeLimit(sizeLimit)
{
}

TLeastRecentlyUsedStrategy::~TLeastRecentlyUsedStrategy() = default;

unsigned int TLeastRecentlyUsedStrategy::GetCurrentSize() const
{
    return static_cast<unsigned int>(
        std::min<std::uint64_t>(m_CurrentSize, std::numeric_limits<unsigned int>::max()));
}

void TLeastRecentlyUsedStrategy::Account(TResource* resource, TEntry& entry)
{
    entry.accounted = true;
    entry.accountedSize = resource->GetSize();
    m_CurrentSize += entry.accountedSize;
    if (entry.tracked)
    {
        m_EvictionOrder.emplace(KeyOf(entry), resource);
    }
}

void TLeastRecentlyUsedStrategy::Unaccount(TResource* /*resource*/, TEntry& entry)
{
    if (!entry.accounted)
    {
        return;
    }
    if (entry.tracked)
    {
        m_EvictionOrder.erase(KeyOf(entry));
    }
    m_CurrentSize -= std::min<std::uint64_t>(m_CurrentSize, entry.accountedSize);
    entry.accounted = false;
    entry.accountedSize = 0;
}

void TLeastRecentlyUsedStrategy::DropEntryIfIdle(TResource* resource, const TEntry& entry)
{
    if (!entry.tracked && !entry.accounted)
    {
        m_Entries.erase(resource);
    }
}

void TLeastRecentlyUsedStrategy::SetStamp(TResource* resource, TEntry& entry, unsigned int stamp)
{
    if (IsCandidate(entry))
    {
        // Re-keys the node in place: a use costs no allocation.
        auto node = m_EvictionOrder.extract(KeyOf(entry));
        entry.stamp = stamp;
        node.key() = KeyOf(entry);
        m_EvictionOrder.insert(std::move(node));
    }
    entry.stamp = stamp;
    resource->SetCacheData(stamp);
}

void TLeastRecentlyUsedStrategy::OnAddResource(TResource* resource)
{
    TEntry& entry = m_Entries[resource];
    if (entry.tracked)
    {
        // Told twice: start over as a fresh, unused entry.
        if (entry.accounted)
        {
            m_EvictionOrder.erase(KeyOf(entry));
        }
        entry.tracked = false;
    }
    else if (entry.accounted && !resource->IsLoaded())
    {
        // A load counted for an object removed earlier, which never reported its unload: the
        // address now belongs to a new, unloaded resource, so that count is stale.
        Unaccount(resource, entry);
    }
    entry.stamp = kUnusedStamp;
    entry.sequence = m_NextSequence++;
    entry.tracked = true;
    resource->SetCacheData(kUnusedStamp);
    if (entry.accounted)
    {
        m_EvictionOrder.emplace(KeyOf(entry), resource);
    }
}

void TLeastRecentlyUsedStrategy::OnRemoveResource(TResource* resource)
{
    const auto found = m_Entries.find(resource);
    if (found == m_Entries.end() || !found->second.tracked)
    {
        return;
    }
    TEntry& entry = found->second;
    if (entry.accounted)
    {
        m_EvictionOrder.erase(KeyOf(entry));
    }
    // A loaded resource stays counted: its later unload, which it still reports through its
    // manager, subtracts it.
    entry.tracked = false;
    DropEntryIfIdle(resource, entry);
}

void TLeastRecentlyUsedStrategy::OnLoadResource(TResource* resource)
{
    TEntry& entry = m_Entries[resource];
    // A load heard again without an unload between (the earlier one failed) replaces its count.
    Unaccount(resource, entry);
    Account(resource, entry);
    EnforceConstraint();
}

void TLeastRecentlyUsedStrategy::OnUnloadResource(TResource* resource)
{
    const auto found = m_Entries.find(resource);
    if (found == m_Entries.end())
    {
        return;
    }
    Unaccount(resource, found->second);
    DropEntryIfIdle(resource, found->second);
}

void TLeastRecentlyUsedStrategy::OnUseResource(TResource* resource)
{
    const auto found = m_Entries.find(resource);
    if (found != m_Entries.end() && found->second.tracked)
    {
        SetStamp(resource, found->second, m_TimeStamp);
    }
    else
    {
        resource->SetCacheData(m_TimeStamp);
    }
    IncreaseTimeStamp();
}

void TLeastRecentlyUsedStrategy::OnResizeResource(TResource* resource, unsigned int)
{
    const auto found = m_Entries.find(resource);
    if (found == m_Entries.end() || !found->second.accounted)
    {
        return;
    }
    TEntry& entry = found->second;
    m_CurrentSize -= std::min<std::uint64_t>(m_CurrentSize, entry.accountedSize);
    entry.accountedSize = resource->GetSize();
    m_CurrentSize += entry.accountedSize;
    EnforceConstraint();
}

void TLeastRecentlyUsedStrategy::IncreaseTimeStamp()
{
    if (++m_TimeStamp != 0)
    {
        return;
    }
    // The counter wrapped: renumber the tracked resources 0, 1, 2, ... in stamp order, which
    // keeps their order and leaves the counter past the last of them.
    std::vector<std::pair<TOrderKey, TResource*>> tracked;
    tracked.reserve(m_Entries.size());
    for (const auto& [resource, entry] : m_Entries)
    {
        if (entry.tracked)
        {
            tracked.emplace_back(KeyOf(entry), resource);
        }
    }
    std::sort(tracked.begin(), tracked.end());
    for (const auto& item : tracked)
    {
        SetStamp(item.second, m_Entries[item.second], m_TimeStamp++);
    }
}

void TLeastRecentlyUsedStrategy::EnforceConstraint()
{
    auto position = m_EvictionOrder.begin();
    while (m_CurrentSize > m_SizeLimit && position != m_EvictionOrder.end())
    {
        TResource* resource = position->second;
        const auto next = std::next(position);
        if (!resource->IsLoaded() || resource->IsLoadLocking())
        {
            position = next;
            continue;
        }
        // Unloading re-enters OnUnloadResource and a kind's unload may touch other entries, so
        // find the place again by key rather than trusting an iterator across the call.
        const bool atEnd = next == m_EvictionOrder.end();
        const TOrderKey nextKey = atEnd ? TOrderKey() : next->first;
        resource->Unload();
        position = atEnd ? m_EvictionOrder.end() : m_EvictionOrder.lower_bound(nextKey);
    }
}

} // namespace Resource
} // namespace Quarvo
