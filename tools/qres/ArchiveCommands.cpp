#include "ArchiveCommands.h"

#include "Commands.h"
#include "JsonWriter.h"
#include "Progress.h"

#include <Quarvo/Resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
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
    std::vector<char> block(std::size_t{64} * 1024);
    while (in)
    {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize count = in.gcount();
        if (count > 0 && !out.write(block.data(), count))
        {
            return false;
        }
    }
    return !in.bad() && in.eof() && out.good();
}

TSharedPtr<Resource::TArchiveFileSystem> OpenArchive(const std::string& path)
{
    return TSharedPtr<Resource::TArchiveFileSystem>(
        new Resource::TArchiveFileSystem(fs::absolute(path).lexically_normal().string()));
}

int RunPack(const std::string& directory, const std::string& archive)
{
    const fs::path root = fs::absolute(directory).lexically_normal();
    if (!fs::is_directory(root))
    {
        std::cerr << "qres: " << directory << " is not a directory" << std::endl;
        return kExitFailure;
    }
    const fs::path archivePath =
        archive.empty() ? root / "res.pakz" : fs::absolute(archive).lexically_normal();

    // The list is taken before anything is written: the archive is completed as a new file
    // beside the old one, and neither may be packed into itself, nor may the lock file that
    // writers of an archive leave beside it. Temporaries of saves (of this archive, or of files
    // killed while being saved) are no data.
    const fs::path lockPath = archivePath.string() + ".lock";
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
    {
        std::error_code ignored;
        if (entry.is_regular_file() && !fs::equivalent(entry.path(), archivePath, ignored) &&
            !fs::equivalent(entry.path(), lockPath, ignored) &&
            entry.path().filename() != "res.pakz.lock" &&
            !Resource::IsSaveTemporary(entry.path().filename().string()))
        {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());

    TSharedPtr<Resource::TArchiveFileSystem> archiveFiles(new Resource::TArchiveFileSystem());
    if (fs::exists(archivePath))
    {
        archiveFiles->SetSourceFile(archivePath.string());
    }
    else
    {
        archiveFiles->CreateSourceFile(archivePath.string());
    }

    int result = kExitSuccess;
    std::size_t packed = 0;
    // Entry names ignore letter case: of two files differing only in case, one would silently
    // replace the other.
    std::map<Resource::TFileID, std::string> names;
    TProgress progress(std::cerr, IsStandardErrorTerminal(), files.size());
    for (const fs::path& file : files)
    {
        const std::string name = file.filename().string();
        progress.Step(name);
        const auto [previous, isNew] = names.emplace(Resource::TFileID(name), name);
        if (!isNew)
        {
            std::cerr << "qres: " << name << " not packed: its entry name is that of "
                      << previous->second << " (entry names ignore letter case)" << std::endl;
            result = kExitFailure;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        bool copied = false;
        if (in)
        {
            std::unique_ptr<std::ostream> out = archiveFiles->Save(name, true);
            copied = CopyStream(in, *out);
            if (!copied)
            {
                // A stream that is not good when it goes keeps the archive's previous entry.
                out->setstate(std::ios::badbit);
            }
        }
        if (!copied)
        {
            std::cerr << "qres: " << file.string() << " could not be packed" << std::endl;
            result = kExitFailure;
            continue;
        }
        ++packed;
    }
    progress.Finish();
    archiveFiles->Reset();
    std::cout << archivePath.string() << ": " << packed << " file" << (packed == 1 ? "" : "s")
              << " packed" << std::endl;
    return result;
}

int RunList(const std::string& archive, bool asJson)
{
    const std::vector<Resource::TArchiveEntry> entries = ListArchiveEntries(archive);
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
            json.Key("size").Unsigned(entry.status.size);
            json.Key("compressedSize").Unsigned(entry.status.storedSize);
            json.EndObject();
        }
        json.EndArray().EndObject();
        json.Finish();
        return kExitSuccess;
    }
    unsigned long long total = 0;
    for (const Resource::TArchiveEntry& entry : entries)
    {
        std::cout << std::setw(12) << entry.status.size << "  " << entry.name << "\n";
        total += entry.status.size;
    }
    std::cout << std::setw(12) << total << "  (" << entries.size() << " entries)" << std::endl;
    return kExitSuccess;
}

int RunExtract(const std::string& archive, const std::string& entry, const std::string& output)
{
    TSharedPtr<Resource::TArchiveFileSystem> archiveFiles = OpenArchive(archive);
    if (!archiveFiles->IsExists(entry))
    {
        std::cerr << "qres: " << archive << " has no entry " << entry << std::endl;
        return kExitFailure;
    }
    std::unique_ptr<std::istream> in = archiveFiles->Open(entry, true);
    // Written beside the target and renamed over it once whole, so that a failure leaves no
    // half file and an existing file stays as it was.
    const fs::path target = fs::absolute(output);
    const fs::path partial = target.string() + ".qres-partial";
    bool copied = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
        {
            throw std::runtime_error("Cannot write " + output);
        }
        try
        {
            copied = CopyStream(*in, out);
            out.close();
            copied = copied && !out.fail();
        }
        catch (...)
        {
            out.close();
            fs::remove(partial);
            throw;
        }
    }
    if (!copied)
    {
        fs::remove(partial);
        throw std::runtime_error("Cannot extract " + entry + " from " + archive + " to " + output);
    }
    fs::rename(partial, target);
    return kExitSuccess;
}

} // namespace

std::vector<Resource::TArchiveEntry> ListArchiveEntries(const std::string& path)
{
    return OpenArchive(path)->ListEntries();
}

void RegisterPackCommand(CLI::App& app, int& exitCode)
{
    auto directory = std::make_shared<std::string>();
    auto archive = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "pack", "Write the files of a directory (not its subdirectories) into a zip archive, "
                "keeping the entries already there");
    command->add_option("directory", *directory, "Directory whose files are packed")->required();
    command->add_option("-o,--output", *archive, "Archive to write (default: DIR/res.pakz)");
    command->callback([&exitCode, directory, archive]
                      { exitCode = RunPack(*directory, *archive); });
}

void RegisterListCommand(CLI::App& app, int& exitCode)
{
    auto archive = std::make_shared<std::string>();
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
    command->add_option("-o,--output", *output, "File to write")->required();
    command->callback([&exitCode, archive, entry, output]
                      { exitCode = RunExtract(*archive, *entry, *output); });
}

} // namespace Qres
} // namespace Quarvo
