#include "MemoryAdvice.h"

#include <cstdint>

#include <sys/mman.h>

namespace Quarvo
{
namespace Interchange
{

namespace
{

// The huge page size of x86-64 and of most 64-bit ARM systems.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Buffers below this size keep their small pages.
constexpr std::size_t kSmallestAdvised = std::size_t(8) << 20;

} // namespace

void AdviseHugePages(void* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    if (data == nullptr || size < kSmallestAdvised)
    {
        return;
    }
    // Only whole huge pages inside the buffer: the advice applies to every page of the range.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t skipped = (kHugePage - begin % kHugePage) % kHugePage;
    if (size > skipped)
    {
        const std::size_t length = (size - skipped) / kHugePage * kHugePage;
        if (length > 0)
        {
            // A refusal (no huge pages configured) leaves the buffer as it was.
            static_cast<void>(::madvise(static_cast<char*>(data) + skipped, length, MADV_HUGEPAGE));
        }
    }
#else
    static_cast<void>(data);
    static_cast<void>(size);
#endif
}

} // namespace Interchange
} // namespace Quarvo
