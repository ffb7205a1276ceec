#ifndef QUARVO_INTERCHANGE_INTERCHANGEERROR_H
#define QUARVO_INTERCHANGE_INTERCHANGEERROR_H

#include <Quarvo/Interchange/Export.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Interchange
{

/// A file that cannot be converted. The message names the file and, once its JSON has been
/// parsed, the JSON pointer of the offending value ("hero.glb: /animations/0/samplers/2/output:
/// ...").
class QUARVO_INTERCHANGE_API TInterchangeError : public std::runtime_error
{
public:
    explicit TInterchangeError(const std::string& message);
    ~TInterchangeError() override;
    TInterchangeError(const TInterchangeError&) = default;
    TInterchangeError& operator=(const TInterchangeError&) = default;
};

/// Receives one line of warning text per call (content that was converted with a loss).
using TWarningHandler = std::function<void(const std::string&)>;

} // namespace Interchange
} // namespace Quarvo

#endif
