#ifndef QUARVO_TOOLS_QRES_MESSAGES_H
#define QUARVO_TOOLS_QRES_MESSAGES_H

#include <exception>
#include <string>

namespace Quarvo
{
namespace Qres
{

/// Writes one line, "qres: " + `subject` + ": " + `cause`, on standard error.
void ReportFailure(const std::string& subject, const std::string& cause);

/// Prints the JSON document of a command that failed as a whole on standard output:
/// {subjectKey: subject, "error": cause}.
void WriteErrorDocument(const std::string& subjectKey, const std::string& subject,
                        const std::string& cause);

/// What went wrong with the file the user named `path`, for the end of a failure line: where a
/// missing file was searched for, and the library's message with its "Error in loading" layers
/// taken off.
std::string DescribeFailure(const std::string& path, const std::exception& error);

/// `message` without the layers of "Error in loading file ID (...)" and "Error in loading
/// KIND : ..." that wrap the innermost cause; a layer that wraps nothing stays.
std::string UnwrapLoadError(const std::string& message);

/// Why a file whose name selects no resource kind is refused, listing the extensions that do.
std::string UnsupportedFileCause();

/// Throws, with the cause as message, when `path` cannot be an input file: a directory, or a
/// path through a file. A missing file passes: the library looks it up in the archive.
void CheckInputPath(const std::string& path);

/// The cause of a failed system call: the description of `error` (an errno value), lower case.
std::string DescribeErrno(int error);

} // namespace Qres
} // namespace Quarvo

#endif
