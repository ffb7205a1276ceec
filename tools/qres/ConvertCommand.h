#ifndef QUARVO_TOOLS_QRES_CONVERTCOMMAND_H
#define QUARVO_TOOLS_QRES_CONVERTCOMMAND_H

#include <CLI/CLI.hpp>

#include <string>

namespace Quarvo
{
namespace Qres
{

/// Why `qres convert` refuses to turn a file named `input` into one named `output`, or the empty
/// string when the library can re-save the one as the other: general animations (".gan.xml",
/// ".gan") to ".gan", skeletal animations (".san.xml", ".san") to ".san", scenes between
/// ".scn.xml" and ".tmp.xml", terrain descriptions to ".ted".
std::string WhyNotConvertible(const std::string& input, const std::string& output);

/// `qres convert IN OUT`.
void RegisterConvertCommand(CLI::App& app, int& exitCode);

} // namespace Qres
} // namespace Quarvo

#endif
