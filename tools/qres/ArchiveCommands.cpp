/*
 * Implements the pack, list and extract subcommands, which move files between a directory and a
 * zip archive through Resource::TArchiveFileSystem. Each Register function binds its options to
 * heap-held values that its callback shares, and the callback runs the matching Run function and
 * stores its exit code. RunPack saves each regular file of one directory as an entry. RunList
 * prints the entries as text or as one JSON document. RunExtract finds an entry ignoring letter
 * case and writes it to a file through a temporary, or to standard output. Failures are reported
 * with the path concerned and end in kExitFailure.
 */
#include "ArchiveCommands.h"

#include "Commands.h"
#include "JsonWriter.h"
#include "Messages.h"
#include "Progress.h"

#include <Quarvo/Resource.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace Quarvo
{
namespace Qres
{

namespace
{

namespace fs = std::filesystem;
using System::TSharedPtr;

// Copies `in` to `out` in blocks; false when reading or writing failed. An empty input writes
// nothing and succeeds (stream insertion of an empty buffer would set failbit instead).
bool CopyStream(std::istream& in, std::ostream& out)
{
    // The 64 KiB block size only sets how many reads are made; the bytes copied do not depend on
    // it.
    std::vector<char> block(std::size_t{64} * 1024);
    while (in)
    {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // gcount counts the bytes really read, including a short last block: a 100000-byte input
        // gives 65536, then 34464 with eof set, which ends the loop.
        const std::streamsize count = in.gcount();
        if (count > 0 && !out.write(block.data(), count))
        {
            return false;
        }
    }
    // A normal end leaves eof and fail set on `in` but not bad, so any state other than that means
    // reading stopped early; out.good catches a failed last write.
    return !in.bad() && in.eof() && out.good();
}

TSharedPtr<Resource::TArchiveFileSystem> OpenArchive(const std::string& path)
{
    // The path is made absolute and normalized, so that different spellings of one archive reach
    // the library as the same name.
    return TSharedPtr<Resource::TArchiveFileSystem>(
        new Resource::TArchiveFileSystem(fs::absolute(path).lexically_normal().string()));
}

// Why `path` cannot be read as an archive before the library tries, or empty.
std::string WhyNoArchive(const std::string& path)
{
    // The error_code overload keeps a missing or unreadable path from throwing; fs::exists on the
    // returned status is then false.
    std::error_code status;
    const fs::file_status type = fs::status(path, status);
    if (!fs::exists(type))
    {
        return "does not exist";
    }
    if (fs::is_directory(type))
    {
        return "is a directory";
    }
    // An empty answer only means these two checks passed; the library may still refuse the file.
    return std::string();
}

int RunPack(const std::string& directory, const std::string& archive)
{
    // Normalizing here makes the default archive path and the equivalence tests below work on the
    // same absolute form.
    const fs::path root = fs::absolute(directory).lexically_normal();
    if (!fs::is_directory(root))
    {
        ReportFailure(directory, fs::exists(root) ? "is not a directory" : "does not exist");
        return kExitFailure;
    }
    // By default the archive lies inside the very directory being packed, which is why the listing
    // must leave it out.
    const fs::path archivePath =
        archive.empty() ? root / "res.pakz" : fs::absolute(archive).lexically_normal();

    // The list is taken before anything is written: the archive is completed as a new file
    // beside the old one, and neither may be packed into itself, nor may the lock file that
    // writers of an archive leave beside it. Temporaries of saves (of this archive, or of files
    // killed while being saved) are no data.
    const fs::path lockPath = archivePath.string() + ".lock";
    std::vector<fs::path> files;
    std::error_code listed;
    // Only the top level is listed; a listing error stops the loop and leaves `listed` set for the
    // check below.
    for (fs::directory_iterator entry(root, listed), end; !listed && entry != end;
         entry.increment(listed))
    {
        std::error_code ignored;
        // fs::equivalent with an error_code is false when the archive or lock does not exist yet,
        // so no file is wrongly skipped on a first pack. A lock named res.pakz.lock is skipped
        // even when another output is chosen.
        if (entry->is_regular_file() && !fs::equivalent(entry->path(), archivePath, ignored) &&
            !fs::equivalent(entry->path(), lockPath, ignored) &&
            entry->path().filename() != "res.pakz.lock" &&
            !Resource::IsSaveTemporary(entry->path().filename().string()))
        {
            files.push_back(entry->path());
        }
    }
    if (listed)
    {
        ReportFailure(directory, "cannot be listed: " + DescribeErrno(listed.value()));
        return kExitFailure;
    }
    // Sorting fixes the packing order and, for names that differ only in case, which one is
    // packed: the one that sorts first.
    std::sort(files.begin(), files.end());

    const std::string archiveShown =
        archive.empty() ? (fs::path(directory) / "res.pakz").string() : archive;
    // An existing archive is opened rather than recreated, so entries not named here stay in it.
    TSharedPtr<Resource::TArchiveFileSystem> archiveFiles(new Resource::TArchiveFileSystem());
    try
    {
        if (fs::exists(archivePath))
        {
            archiveFiles->SetSourceFile(archivePath.string());
        }
        else
        {
            archiveFiles->CreateSourceFile(archivePath.string());
        }
    }
    catch (const std::exception& e)
    {
        ReportFailure(archiveShown, e.what());
        return kExitFailure;
    }

    int result = kExitSuccess;
    std::size_t packed = 0;
    // Entry names ignore letter case: of two files differing only in case, one would silently
    // replace the other.
    std::map<Resource::TFileID, std::string> names;
    // The progress total counts every listed file, including those skipped below.
    TProgress progress(std::cerr, IsStandardErrorTerminal(), files.size());
    for (const fs::path& file : files)
    {
        const std::string name = file.filename().string();
        progress.Step(name);
        // A name whose TFileID is already taken is rejected; since entries are keyed
        // case-insensitively, "Tex.png" and "tex.png" collide and the second is reported, not
        // packed.
        const auto [previous, isNew] = names.emplace(Resource::TFileID(name), name);
        if (!isNew)
        {
            ReportFailure((fs::path(directory) / name).string(),
                          "not packed: its entry name is that of " + previous->second +
                              " (entry names ignore letter case)");
            result = kExitFailure;
            continue;
        }
        const std::string shown = (fs::path(directory) / name).string();
        // errno is cleared so that a failed open reports its own cause rather than a stale value.
        errno = 0;
        std::ifstream in(file, std::ios::binary);
        if (!in)
        {
            ReportFailure(shown, "could not be packed: " + DescribeErrno(errno));
            result = kExitFailure;
            continue;
        }
        bool copied = false;
        try
        {
            // The entry stream lives only to the end of this block; its state when it is destroyed
            // decides, as the comment below says, whether the entry is kept.
            std::unique_ptr<std::ostream> out = archiveFiles->Save(name, true);
            copied = CopyStream(in, *out);
            if (!copied)
            {
                // A stream that is not good when it goes keeps the archive's previous entry.
                out->setstate(std::ios::badbit);
            }
        }
        catch (const std::exception& e)
        {
            // An exception from the archive ends the whole pack, unlike the per-file failures
            // above, which move on to the next file.
            progress.Finish();
            ReportFailure(archiveShown, e.what());
            return kExitFailure;
        }
        if (!copied)
        {
            ReportFailure(shown, "could not be packed: reading it or writing its entry failed");
            result = kExitFailure;
            continue;
        }
        ++packed;
    }
    progress.Finish();
    try
    {
        // Errors while completing the archive are reported against the archive; the summary is
        // printed only when this succeeds.
        archiveFiles->Reset();
    }
    catch (const std::exception& e)
    {
        ReportFailure(archiveShown, e.what());
        return kExitFailure;
    }
    // The count covers only files actually copied; the exit status still fails if any file was
    // skipped.
    std::cout << archivePath.string() << ": " << packed << " file" << (packed == 1 ? "" : "s")
              << " packed" << std::endl;
    return result;
}

int RunList(const std::string& archive, bool asJson)
{
    std::vector<Resource::TArchiveEntry> entries;
    try
    {
        // Checking first gives a plain "does not exist" or "is a directory" message instead of
        // whatever the library would throw.
        const std::string why = WhyNoArchive(archive);
        if (!why.empty())
        {
            throw std::runtime_error(why);
        }
        entries = ListArchiveEntries(archive);
    }
    catch (const std::exception& e)
    {
        ReportFailure(archive, e.what());
        if (asJson)
        {
            // With --json a failure still produces a JSON document on standard output, besides the
            // message on standard error.
            WriteErrorDocument("archive", archive, e.what());
        }
        return kExitFailure;
    }
    if (asJson)
    {
        TJsonWriter json(std::cout);
        json.BeginObject();
        json.Key("archive").String(archive);
        json.Key("entries").BeginArray();
        for (const Resource::TArchiveEntry& entry : entries)
        {
            json.BeginObject();
            json.Key("name").String(entry.name);
            // size is the unpacked byte count, storedSize the bytes the entry takes in the
            // archive.
            json.Key("size").Unsigned(entry.status.size);
            json.Key("compressedSize").Unsigned(entry.status.storedSize);
            json.EndObject();
        }
        json.EndArray().EndObject();
        json.Finish();
        return kExitSuccess;
    }
    // The total sums unpacked sizes only.
    unsigned long long total = 0;
    for (const Resource::TArchiveEntry& entry : entries)
    {
        std::cout << std::setw(12) << entry.status.size << "  " << entry.name << "\n";
        total += entry.status.size;
    }
    std::cout << std::setw(12) << total << "  (" << entries.size() << " entries)" << std::endl;
    return kExitSuccess;
}

// The name of `archive`'s entry that `entry` names (letter case ignored), as the archive
// stores it; empty when there is none.
std::string FindEntryName(const std::string& archive, const std::string& entry)
{
    // Entries are scanned in listing order and the first case-insensitive match wins.
    const Resource::TFileID wanted(entry);
    for (const Resource::TArchiveEntry& stored : ListArchiveEntries(archive))
    {
        if (Resource::TFileID(stored.name) == wanted)
        {
            return stored.name;
        }
    }
    return std::string();
}

// Whether `name`, joined to a directory, stays inside it: relative, and no ".." component.
bool StaysInside(const std::string& name)
{
    const fs::path path(name);
    // Backslashes are refused since some platforms treat them as separators; has_root_path also
    // catches names like "C:x" that have a root name but are not absolute.
    if (name.empty() || path.is_absolute() || path.has_root_path() ||
        name.find('\\') != std::string::npos)
    {
        return false;
    }
    // Any ".." part refuses the name, even "a/../b", which would stay inside; "a/./b" passes.
    return std::none_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == ".."; });
}

// Copies the entry to `target` through a temporary beside it, renamed over it once whole, so that
// a failure leaves no half file and an existing file stays as it was. Throws naming the cause.
void ExtractToFile(std::istream& in, const fs::path& target, const std::string& output,
                   const std::string& corrupt)
{
    // The temporary lies beside the target, so the final rename stays within one directory.
    const fs::path partial = target.string() + ".qres-partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out)
    {
        throw std::runtime_error(output + ": cannot be written: " + DescribeErrno(errno));
    }
    bool copied = false;
    try
    {
        // CopyStream throws when the entry's data cannot be unpacked; that case is reported as a
        // corrupt entry.
        copied = CopyStream(in, out);
    }
    catch (const std::exception&)
    {
        // The entry's data does not unpack.
        out.close();
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw std::runtime_error(corrupt);
    }
    // errno is saved before close, which could overwrite it.
    const int writeError = errno;
    out.close();
    const bool closed = !out.fail();
    if (!copied || !closed)
    {
        std::error_code ignored;
        fs::remove(partial, ignored);
        // If input did not reach its end cleanly, the reading side failed, so the entry is blamed;
        // otherwise the write or close failed and the output is blamed.
        if (in.bad() || !in.eof())
        {
            throw std::runtime_error(corrupt);
        }
        throw std::runtime_error(output + ": cannot be written: " + DescribeErrno(writeError));
    }
    std::error_code renamed;
    fs::rename(partial, target, renamed);
    if (renamed)
    {
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw std::runtime_error(output + ": cannot be written: " + DescribeErrno(renamed.value()));
    }
}

int RunExtract(const std::string& archive, const std::string& entry, const std::string& output)
{
    try
    {
        const std::string why = WhyNoArchive(archive);
        if (!why.empty())
        {
            throw std::runtime_error(archive + ": " + why);
        }
        const std::string name = FindEntryName(archive, entry);
        if (name.empty())
        {
            throw std::runtime_error(archive + ": has no entry " + entry);
        }
        const std::string corrupt =
            archive + ": the entry " + name + " is corrupt: its data does not unpack";
        // Made absolute only to test whether the output is an existing directory.
        fs::path target = fs::absolute(output);
        std::string shown = output;
        // "-" always means standard output, even if a directory named "-" exists.
        if (output != "-" && fs::is_directory(target))
        {
            // Entry names come from the archive and may hold path parts, so they are checked
            // before joining.
            if (!StaysInside(name))
            {
                throw std::runtime_error(archive + ": the entry name " + name +
                                         " would be written outside " + output + "; refused");
            }
            target /= name;
            // `shown` keeps the user's spelling of the output for messages and the final line.
            shown = (fs::path(output) / name).string();
        }
        const TSharedPtr<Resource::TArchiveFileSystem> archiveFiles = OpenArchive(archive);
        std::unique_ptr<std::istream> in;
        try
        {
            in = archiveFiles->Open(name, true);
        }
        catch (const std::exception& e)
        {
            throw std::runtime_error(archive + ": " + e.what());
        }
        if (output == "-")
        {
            // Standard output cannot be taken back: the entry is unpacked whole first.
            std::ostringstream bytes;
            bool copied = false;
            try
            {
                // Any exception while unpacking counts as a failed copy, so nothing has reached
                // standard output when the entry is corrupt.
                copied = CopyStream(*in, bytes);
            }
            catch (const std::exception&)
            {
                copied = false;
            }
            if (!copied)
            {
                throw std::runtime_error(corrupt);
            }
            std::cout << bytes.str();
            std::cout.flush();
            if (!std::cout)
            {
                throw std::runtime_error("standard output: cannot be written");
            }
            return kExitSuccess;
        }
        // `shown` differs from `output` only when an entry name was joined to a directory; a name
        // like "maps/a.bin" then needs "maps" created. Errors are ignored here because
        // ExtractToFile reports the failed write.
        if (shown != output)
        {
            std::error_code ignored;
            fs::create_directories(target.parent_path(), ignored);
        }
        ExtractToFile(*in, target, shown, corrupt);
        std::cout << shown << std::endl;
    }
    catch (const std::exception& e)
    {
        // Each message already carries its path, so the handler only adds the program prefix.
        std::cerr << "qres: " << e.what() << std::endl;
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace

std::vector<Resource::TArchiveEntry> ListArchiveEntries(const std::string& path)
{
    // Each call opens the archive anew; RunExtract therefore opens it once to find the name and
    // once to read the entry.
    return OpenArchive(path)->ListEntries();
}

void RegisterPackCommand(CLI::App& app, int& exitCode)
{
    // The values sit in shared_ptrs so that they outlive this function: the parser writes into
    // them and the callback reads them later. exitCode is captured by reference and must outlive
    // the parse.
    auto directory = std::make_shared<std::string>();
    auto archive = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "pack", "Write the files of a directory (not its subdirectories) into a zip archive, "
                "keeping the entries already there");
    command->add_option("directory", *directory, "Directory whose files are packed")->required();
    command->add_option("-o,--output", *archive, "Archive to write (default: DIR/res.pakz)");
    // The callback runs after parsing, only when this subcommand was given.
    command->callback([&exitCode, directory, archive]
                      { exitCode = RunPack(*directory, *archive); });
}

void RegisterListCommand(CLI::App& app, int& exitCode)
{
    auto archive = std::make_shared<std::string>();
    // The flag starts false, so without --json RunList writes text.
    auto asJson = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand("list", "List the entries of an archive with sizes");
    command->add_option("archive", *archive, "Zip archive (such as res.pakz)")->required();
    command->add_flag("--json", *asJson, "Write one JSON document instead of text");
    command->callback([&exitCode, archive, asJson] { exitCode = RunList(*archive, *asJson); });
}

void RegisterExtractCommand(CLI::App& app, int& exitCode)
{
    auto archive = std::make_shared<std::string>();
    auto entry = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("extract", "Write the bytes of one archive entry");
    command->add_option("archive", *archive, "Zip archive (such as res.pakz)")->required();
    command->add_option("entry", *entry, "Entry name (letter case ignored)")->required();
    // The output is required, so extracting never picks a destination on its own.
    command
        ->add_option("-o,--output", *output,
                     "File to write; an existing directory receives DIR/ENTRY; - writes to "
                     "standard output")
        ->required();
    command->callback([&exitCode, archive, entry, output]
                      { exitCode = RunExtract(*archive, *entry, *output); });
}

} // namespace Qres
} // namespace Quarvo
