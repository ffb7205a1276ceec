#ifndef QUARVO_TOOLS_QRES_PROGRESS_H
#define QUARVO_TOOLS_QRES_PROGRESS_H

#include <cstddef>
#include <ostream>
#include <string>

namespace Quarvo
{
namespace Qres
{

/// Reports progress over a known number of steps: a bar redrawn in place when the stream is a
/// terminal, one plain line per step otherwise (logs and pipes stay readable).
class TProgress
{
public:
    TProgress(std::ostream& out, bool isTerminal, std::size_t total);

    /// Counts one more step, named `what`.
    void Step(const std::string& what);
    /// Ends the bar's line on a terminal.
    void Finish();

private:
    std::ostream& m_Out;
    bool m_IsTerminal;
    std::size_t m_Total;
    std::size_t m_Done = 0;
};

/// Whether standard error is a terminal.
bool IsStandardErrorTerminal();

} // namespace Qres
} // namespace Quarvo

#endif
