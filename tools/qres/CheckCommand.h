#ifndef QUARVO_TOOLS_QRES_CHECKCOMMAND_H
#define QUARVO_TOOLS_QRES_CHECKCOMMAND_H

#include <CLI/CLI.hpp>

namespace Quarvo
{
namespace Qres
{

/// The cache budget of `qres check` when none is given: 256 MiB.
constexpr unsigned int kDefaultCheckBudget = 256u * 1024u * 1024u;

/// `qres check DIR [--budget BYTES] [--json]`: loads every supported file under DIR through the
/// typed managers and reports the failures and a summary.
void RegisterCheckCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
