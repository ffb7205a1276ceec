/*
 * Checks that the default logger's warnings reach whatever stream buffer SetSink installs, that a
 * null sink drops them, and that SetSink returns the previous sink so the test can restore it.
 */
#include <Quarvo/System/Logger.h>

#include <gtest/gtest.h>

#include <sstream>

namespace Quarvo
{
namespace System
{
namespace
{

TEST(LoggerTest, WarningsGoToTheRedirectedSink)
{
    TLogger& logger = GetDefaultLogger();
    std::ostringstream captured;
    std::streambuf* previous = logger.SetSink(captured.rdbuf());
    logger.LogWarning() << "first " << 42 << std::endl;

    // With a null sink the warning is dropped, so "discarded" never reaches captured.
    logger.SetSink(nullptr);
    logger.LogWarning() << "discarded" << std::endl;

    logger.SetSink(captured.rdbuf());
    logger.LogWarning() << "second" << std::endl;
    logger.SetSink(previous);

    EXPECT_EQ(captured.str(), "first 42\nsecond\n");
}

} // namespace
} // namespace System
} // namespace Quarvo
