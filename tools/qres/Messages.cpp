/*
 * Turns library exceptions and file-system errors into the short causes qres prints after "qres:
 * SUBJECT: ", and writes those lines and the matching JSON error documents. DescribeFailure is the
 * main path. A not-found exception gets a description of where the file was looked for. Any other
 * message is first stripped of its "Error in loading" layers by UnwrapLoadError, then reworded
 * when it names a corrupt archive entry, then given a note when the file's content does not match
 * its name. CheckInputPath and DescribeErrno give the causes for paths that cannot be inputs at
 * all.
 */
#include "Messages.h"

#include "JsonWriter.h"

#include <Quarvo/Resource.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Quarvo
{
namespace Qres
{

namespace
{

namespace fs = std::filesystem;

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// Where a file named `path` was looked for, and why it was not there.
std::string DescribeNotFound(const std::string& path)
{
    std::error_code ignored;
    // Errors are ignored because the result is only wording for a message. The parent of the
    // normalized absolute path names the directory, so "a/../b.ted" reports the current directory.
    const fs::path directory = fs::absolute(path, ignored).lexically_normal().parent_path();
    if (!fs::is_directory(directory, ignored))
    {
        return "not found: the directory " + directory.string() + " does not exist";
    }
    // Three outcomes: no such directory, a directory whose archive lacked the entry too, or a
    // directory with no archive.
    if (fs::exists(directory / "res.pakz", ignored))
    {
        return "not found in " + directory.string() + " nor in its res.pakz";
    }
    return "not found in " + directory.string() + " (which has no res.pakz)";
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    // The length check comes first because substr with a start past the end would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A file served from its directory's archive whose data does not unpack fails with the zip
// stream's "ENTRY read error" or "ENTRY CRC error": the line then says which archive holds the
// corrupt entry.
std::string DescribeArchiveEntryError(const std::string& path, const std::string& cause)
{
    if (!EndsWith(cause, " read error") && !EndsWith(cause, " CRC error"))
    {
        return cause;
    }
    std::error_code ignored;
    const fs::path typed(path);
    const fs::path archive = typed.parent_path() / "res.pakz";
    // The cause is reworded only when no file of that name exists on disk and the archive is a
    // regular file, so the failing data can only have come from the archive. For "maps/a.ted" with
    // cause "a.ted CRC error" the result is "the entry a.ted of maps/res.pakz is corrupt (a.ted
    // CRC error)".
    if (fs::exists(typed, ignored) || !fs::is_regular_file(archive, ignored))
    {
        return cause;
    }
    return "the entry " + typed.filename().string() + " of " + archive.string() + " is corrupt (" +
           cause + ")";
}

// A binary file under an XML file's name fails in the parser's words, and an XML document too
// short for a binary file's header under a binary name fails on its length: the line then says
// what the file holds.
std::string DescribeMismatchedContent(const std::string& path, const std::string& cause)
{
    constexpr std::string_view kBinaryHeader = "VerUzurovud Version";
    constexpr std::string_view kXmlNote = "the file holds XML text, not the binary format its "
                                          "name selects";
    std::ifstream file(path, std::ios::binary);
    std::string start(kBinaryHeader.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    // A file shorter than the header, or one that does not open, yields fewer bytes (none if it
    // does not open), so the comparisons below see only bytes the file holds.
    start.resize(static_cast<std::size_t>(file.gcount()));
    if (EndsWith(path, ".xml") && start == kBinaryHeader)
    {
        return cause + " (the file holds the binary format, not the XML its name selects)";
    }
    // The kind comes from the bare file name alone, read as a TFileID.
    const Resource::TResourceKind* kind =
        Resource::TResourceKind::FindKind(Resource::TFileID(fs::path(path).filename().string()));
    const bool binaryAnimation = kind != nullptr && !EndsWith(path, ".xml") &&
                                 (kind->GetKind() == Resource::EResourceKind::GeneralAnimation ||
                                  kind->GetKind() == Resource::EResourceKind::SkeletalAnimation);
    // Only binary animation names are checked for XML, by a leading '<'. The note is skipped when
    // the cause already carries it, so it never appears twice.
    if (binaryAnimation && !start.empty() && start[0] == '<' &&
        cause.find(kXmlNote) == std::string::npos)
    {
        return cause + " (" + std::string(kXmlNote) + ")";
    }
    return cause;
}

} // namespace

void ReportFailure(const std::string& subject, const std::string& cause)
{
    std::cerr << "qres: " << subject << ": " << cause << std::endl;
}

void WriteErrorDocument(const std::string& subjectKey, const std::string& subject,
                        const std::string& cause)
{
    TJsonWriter json(std::cout);
    json.BeginObject();
    json.Key(subjectKey).String(subject);
    json.Key("error").String(cause);
    json.EndObject();
    json.Finish();
    std::cout.flush();
}

std::string UnwrapLoadError(const std::string& message)
{
    constexpr std::string_view kFileLayer = "Error in loading file ";
    constexpr std::string_view kKindLayer = "Error in loading ";
    std::string_view text = message;
    // Each pass peels one layer, outermost first. The loop stops when the text starts with neither
    // prefix or when a layer is malformed; a malformed layer is returned whole.
    for (;;)
    {
        // The file layer is tested first because its prefix begins with the kind layer's prefix.
        // In the other order, "Error in loading file ..." would be treated as a kind layer and cut
        // at its first " : ".
        if (StartsWith(text, kFileLayer))
        {
            const std::size_t open = text.find(" (", kFileLayer.size());
            if (open == std::string_view::npos || text.back() != ')')
            {
                break;
            }
            // Keeps what lies between the first " (" after the prefix and the final ')', so "Error
            // in loading file a.ted (bad height)" becomes "bad height".
            text = text.substr(open + 2, text.size() - open - 3);
            continue;
        }
        if (StartsWith(text, kKindLayer))
        {
            const std::size_t colon = text.find(" : ", kKindLayer.size());
            if (colon == std::string_view::npos)
            {
                break;
            }
            // "Error in loading terrain : no rows" becomes "no rows".
            text = text.substr(colon + 3);
            continue;
        }
        break;
    }
    // An empty message, or one with no layer, comes back unchanged.
    return std::string(text);
}

std::string DescribeFailure(const std::string& path, const std::exception& error)
{
    // A missing file's line says where it was searched for instead of giving the library's
    // message.
    if (dynamic_cast<const Resource::TResourceNotFoundException*>(&error) != nullptr)
    {
        return DescribeNotFound(path);
    }
    const std::string cause = UnwrapLoadError(error.what());
    // The archive check runs on the unwrapped cause because it matches the innermost message's
    // ending; the content note is appended after that.
    return DescribeMismatchedContent(path, DescribeArchiveEntryError(path, cause));
}

std::string UnsupportedFileCause()
{
    std::string extensions;
    for (const Resource::TResourceKind& kind : Resource::TResourceKind::GetKinds())
    {
        for (const std::string& extension : kind.GetSupportedExtensions())
        {
            // Kinds come in GetKinds order and each kind's extensions in their own order, so two
            // extensions "a" and "b" give ".a, .b".
            extensions += (extensions.empty() ? "." : ", .") + extension;
        }
    }
    return "not a resource file: its name ends in none of " + extensions;
}

void CheckInputPath(const std::string& path)
{
    std::error_code status;
    // The error_code overload does not throw. A missing file sets no_such_file_or_directory, which
    // passes because the library may still find the name in the archive.
    const fs::file_status file = fs::status(path, status);
    if (fs::is_directory(file))
    {
        throw std::runtime_error("is a directory");
    }
    // Any other error, such as a path through a regular file, becomes the errno description, for
    // example "not a directory".
    if (status && status != std::errc::no_such_file_or_directory)
    {
        throw std::runtime_error(DescribeErrno(status.value()));
    }
}

std::string DescribeErrno(int error)
{
    std::string text = std::strerror(error);
    if (!text.empty())
    {
        // Only the first letter is lowered, so "No such file or directory" becomes "no such file
        // or directory". The cast to unsigned char keeps tolower defined for bytes above 127.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

} // namespace Qres
} // namespace Quarvo
