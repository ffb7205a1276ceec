#ifndef QUARVO_TOOLS_QRES_FILELOCATION_H
#define QUARVO_TOOLS_QRES_FILELOCATION_H

#include <Quarvo/Resource.h>

#include <string>

namespace Quarvo
{
namespace Qres
{

/// A file named on the command line, as the library reaches it: a directory file system rooted
/// at the file's directory and the file's name as identifier. A file missing from its directory
/// is then served from the directory's "res.pakz" like any other.
struct TFileLocation
{
    System::TSharedPtr<Resource::TRawFileSystem> fileSystem;
    Resource::TFileID id;
};

/// Splits `path` into the directory (made absolute) and the file name.
TFileLocation LocateFile(const std::string& path);

} // namespace Qres
} // namespace Quarvo

#endif
