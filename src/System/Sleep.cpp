/*
 * Blocks the calling thread for the given milliseconds; a zero yields the time slice instead of
 * sleeping.
 */
#include <Quarvo/System/Sleep.h>

#include <chrono>
#include <thread>

namespace Quarvo
{
namespace System
{

void Sleep(unsigned int milliseconds)
{
    if (milliseconds == 0)
    {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace System
} // namespace Quarvo
