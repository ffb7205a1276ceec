#include <Quarvo/System/Logger.h>

#include <iostream>

namespace Quarvo
{
namespace System
{

TLogger::TLogger() : TLogger(std::cerr.rdbuf()) {}

TLogger::TLogger(std::streambuf* sink) : std::ostream(sink) {}

TLogger::~TLogger() = default;

TLogger& TLogger::LogWarning()
{
    return *this;
}

std::streambuf* TLogger::SetSink(std::streambuf* sink)
{
    std::streambuf* previous = rdbuf(sink);
    // Without a sink the stream is bad, which turns writes into no-ops; a real sink makes it good
    // again so that a failure from the null period does not stick.
    clear(sink == nullptr ? std::ios_base::badbit : std::ios_base::goodbit);
    return previous;
}

TLogger& GetDefaultLogger()
{
    static TLogger logger;
    return logger;
}

} // namespace System
} // namespace Quarvo
