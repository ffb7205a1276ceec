#ifndef QUARVO_SRC_SYSTEM_STREAMSIZE_H
#define QUARVO_SRC_SYSTEM_STREAMSIZE_H

#include <cstdint>
#include <istream>

namespace Quarvo
{
namespace System
{
namespace Detail
{

/// The number of bytes from the read position of `stream` to its end, for streams that can seek;
/// false for those that cannot, which are left as they were.
bool MeasureRemaining(std::istream& stream, std::uint64_t& remaining);

} // namespace Detail
} // namespace System
} // namespace Quarvo

#endif
