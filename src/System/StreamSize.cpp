/*
 * Measures the bytes left in a seekable stream by seeking to its end and back.
 */
#include "System/StreamSize.h"

namespace Quarvo
{
namespace System
{
namespace Detail
{

bool MeasureRemaining(std::istream& stream, std::uint64_t& remaining)
{
    const std::istream::pos_type start = stream.tellg();
    if (start == std::istream::pos_type(-1))
    {
        return false;
    }
    stream.seekg(0, std::ios::end);
    const std::istream::pos_type end = stream.tellg();
    // Seeking to the end can set error flags. They are cleared so that the seek back to the start
    // position is not refused.
    stream.clear();
    stream.seekg(start);
    const bool known = stream && end != std::istream::pos_type(-1) && end >= start;
    stream.clear();
    if (known)
    {
        remaining = static_cast<std::uint64_t>(end - start);
    }
    return known;
}

} // namespace Detail
} // namespace System
} // namespace Quarvo
