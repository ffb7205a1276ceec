#ifndef QUARVO_INTERCHANGE_MEMORYADVICE_H
#define QUARVO_INTERCHANGE_MEMORYADVICE_H

#include <cstddef>

namespace Quarvo
{
namespace Interchange
{

/// Asks for huge pages behind the untouched memory of a large buffer (tens of megabytes: a
/// file read whole, a file made in memory), so that filling it takes one page fault per huge
/// page instead of one per small page. A hint: nothing happens where the system has none to
/// give, and small buffers are left as they are.
void AdviseHugePages(void* data, std::size_t size);

} // namespace Interchange
} // namespace Quarvo

#endif
