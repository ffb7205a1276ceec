#ifndef QUARVO_SYSTEM_SLEEP_H
#define QUARVO_SYSTEM_SLEEP_H

#include <Quarvo/Export.h>

namespace Quarvo
{
namespace System
{

/// Suspends the calling thread for at least `milliseconds` milliseconds; 0 only yields.
QUARVO_API void Sleep(unsigned int milliseconds);

} // namespace System
} // namespace Quarvo

#endif
