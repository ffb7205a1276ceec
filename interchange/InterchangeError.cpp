/*
 * Defines the interchange error type, a std::runtime_error that carries the caller's message text.
 */
#include <Quarvo/Interchange/InterchangeError.h>

namespace Quarvo
{
namespace Interchange
{

TInterchangeError::TInterchangeError(const std::string& message) : std::runtime_error(message) {}

TInterchangeError::~TInterchangeError() = default;

} // namespace Interchange
} // namespace Quarvo
