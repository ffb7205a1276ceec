/*
 * Implements `qres check`. It gathers the supported loose files under a directory, plus the
 * entries of each res.pakz that no loose file shadows, and sorts them by identifier. Every item is
 * then loaded through one manager per kind; all managers share a raw file system rooted at the
 * directory and one least-recently-used cache. Each load adds its size to the report, and a thrown
 * exception becomes a failure entry. The cache size is sampled after every item to track the peak.
 * The summary is printed as text or as one JSON document, and the exit code is kExitFailure
 * whenever any failure was recorded.
 */
#include "CheckCommand.h"

#include "ArchiveCommands.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "Messages.h"
#include "Progress.h"

#include <Quarvo/Resource.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

namespace
{

namespace fs = std::filesystem;
using System::TSharedPtr;

// The name under which a directory's archive serves the files missing from it.
const char* const kArchiveName = "res.pakz";

struct TCheckItem
{
    // The path relative to the checked root, with '/' separators.
    Resource::TFileID id;
    // The kind FindKind chose for the identifier; files without a kind are counted as skipped
    // instead of being stored.
    const Resource::TResourceKind* kind;
    // True for entries taken from a res.pakz rather than from a loose file.
    bool inArchive;
};

struct TFailure
{
    // A path relative to the root; problems with an archive itself are filed under its prefixed
    // res.pakz name.
    std::string file;
    std::string message;
};

struct TCheckReport
{
    // Counts every item that was tried, per kind, whether it loaded or failed.
    std::map<Resource::EResourceKind, std::size_t> filesPerKind;
    std::size_t archiveEntries = 0;
    std::size_t skipped = 0;
    std::vector<TFailure> failures;
    unsigned long long bytesLoaded = 0;
    // The largest cache size seen after any item, as reported by the cache.
    unsigned int peakCacheSize = 0;
};

// The files to load: every supported regular file under `root` but the temporaries of saves
// under way (or killed), and every supported entry of a directory's "res.pakz" that no loose
// file of that directory shadows (the directory file system serves such an entry under the
// directory's path, exactly as a loose file). Entry names with a separator are left out: the
// fallback looks entries up by bare file name. One that would climb out of its directory is a
// failure, and is never joined to a path.
std::vector<TCheckItem> CollectItems(const fs::path& root, TCheckReport& report)
{
    std::vector<TCheckItem> items;
    std::vector<fs::path> archives;
    for (fs::recursive_directory_iterator entry(root,
                                                fs::directory_options::skip_permission_denied);
         entry != fs::recursive_directory_iterator(); ++entry)
    {
        if (!entry->is_regular_file())
        {
            continue;
        }
        // Archive files are never loaded as resources. Their entries are read after the walk.
        if (entry->path().filename() == kArchiveName)
        {
            archives.push_back(entry->path());
            continue;
        }
        if (Resource::IsSaveTemporary(entry->path().filename().string()))
        {
            continue;
        }
        // lexically_relative on the normalised root yields identifiers such as "maps/a.ted", with
        // '/' on every platform.
        const Resource::TFileID id(entry->path().lexically_relative(root).generic_string());
        const Resource::TResourceKind* kind = Resource::TResourceKind::FindKind(id);
        if (kind == nullptr)
        {
            ++report.skipped;
            continue;
        }
        items.push_back({id, kind, false});
    }
    for (const fs::path& archive : archives)
    {
        const fs::path directory = archive.parent_path();
        // The root may end in a separator ("dir/." normalises to "dir/"), its archive's parent
        // does not: an archive at the top is relative ".".
        const fs::path relative = directory.lexically_relative(root);
        const std::string prefix =
            relative.empty() || relative == "." ? std::string() : relative.generic_string() + "/";
        std::vector<Resource::TArchiveEntry> entries;
        try
        {
            entries = ListArchiveEntries(archive.string());
        }
        catch (const std::exception& e)
        {
            // An archive that cannot be listed counts as one failure under its own name, and none
            // of its entries are collected.
            report.failures.push_back({prefix + kArchiveName, e.what()});
            continue;
        }
        for (const Resource::TArchiveEntry& entry : entries)
        {
            if (!Resource::ResolveIdentifier(entry.name))
            {
                report.failures.push_back(
                    {prefix + kArchiveName,
                     "entry " + entry.name + " is outside the archive's directory"});
                continue;
            }
            // A file of the same name beside the archive shadows the entry, so only the loose file
            // is checked.
            if (entry.name.find_first_of("/\\") != std::string::npos ||
                fs::exists(directory / entry.name))
            {
                continue;
            }
            const Resource::TFileID id(prefix + entry.name);
            const Resource::TResourceKind* kind = Resource::TResourceKind::FindKind(id);
            if (kind == nullptr)
            {
                ++report.skipped;
                continue;
            }
            items.push_back({id, kind, true});
            ++report.archiveEntries;
        }
    }
    // Sorting by identifier makes the load order, the progress output and the failure list
    // independent of the order in which the directory walk yields files.
    std::sort(items.begin(), items.end(),
              [](const TCheckItem& a, const TCheckItem& b) { return a.id.str() < b.id.str(); });
    return items;
}

void WriteText(const std::string& directory, unsigned int budget, const TCheckReport& report)
{
    std::size_t total = 0;
    // The total counts tried files, so failed ones are included.
    for (const auto& [kind, count] : report.filesPerKind)
    {
        total += count;
    }
    std::cout << "checked " << total << " files under " << directory << " ("
              << report.archiveEntries << " from archives, " << report.skipped
              << " unsupported skipped)\n";
    // Every kind in the table is listed, and kinds with no files show 0.
    for (const Resource::TResourceKind& kind : Resource::TResourceKind::GetKinds())
    {
        const auto found = report.filesPerKind.find(kind.GetKind());
        std::cout << "  " << kind.GetName() << ": "
                  << (found == report.filesPerKind.end() ? 0 : found->second) << "\n";
    }
    std::cout << "failures: " << report.failures.size() << "\n";
    std::cout << "bytes loaded: " << report.bytesLoaded << "\n";
    std::cout << "peak cache size: " << report.peakCacheSize << " (budget " << budget << ")"
              << std::endl;
}

void WriteJson(const std::string& directory, unsigned int budget, const TCheckReport& report)
{
    TJsonWriter json(std::cout);
    json.BeginObject();
    json.Key("directory").String(directory);
    json.Key("budget").Unsigned(budget);
    json.Key("filesPerKind").BeginObject();
    for (const Resource::TResourceKind& kind : Resource::TResourceKind::GetKinds())
    {
        const auto found = report.filesPerKind.find(kind.GetKind());
        json.Key(kind.GetName()).Unsigned(found == report.filesPerKind.end() ? 0 : found->second);
    }
    json.EndObject();
    json.Key("archiveEntries").Unsigned(report.archiveEntries);
    json.Key("skipped").Unsigned(report.skipped);
    json.Key("failures").BeginArray();
    for (const TFailure& failure : report.failures)
    {
        json.BeginObject();
        json.Key("file").String(failure.file);
        json.Key("message").String(failure.message);
        json.EndObject();
    }
    json.EndArray();
    json.Key("bytesLoaded").Unsigned(report.bytesLoaded);
    json.Key("peakCacheSize").Unsigned(report.peakCacheSize);
    json.EndObject();
    json.Finish();
}

int RunCheck(const std::string& directory, unsigned int budget, bool asJson)
{
    // Normalising first keeps "dir/./x" and "dir/../dir" from producing odd identifiers later.
    const fs::path root = fs::absolute(directory).lexically_normal();
    std::error_code status;
    // The error_code overload does not throw. A missing path gets a status that both is_directory
    // and exists reject, which picks the "does not exist" message.
    const fs::file_status type = fs::status(root, status);
    if (!fs::is_directory(type))
    {
        const std::string why = !fs::exists(type) ? "does not exist" : "is not a directory";
        ReportFailure(directory, why);
        if (asJson)
        {
            WriteErrorDocument("directory", directory, why);
        }
        return kExitFailure;
    }
    TCheckReport report;
    std::vector<TCheckItem> items;
    try
    {
        // The recursive directory iterator throws filesystem_error when the walk fails partway
        // through.
        items = CollectItems(root, report);
    }
    catch (const fs::filesystem_error& e)
    {
        const std::string why = "cannot be listed: " + DescribeErrno(e.code().value());
        ReportFailure(directory, why);
        if (asJson)
        {
            WriteErrorDocument("directory", directory, why);
        }
        return kExitFailure;
    }

    // One file system and one cache for every kind, as a game would set them up: the budget
    // then bounds what all kinds together keep loaded.
    const TSharedPtr<Resource::TFileSystem> fileSystem(
        new Resource::TRawFileSystem(root.string() + "/"));
    const TSharedPtr<Resource::TLeastRecentlyUsedStrategy> cache(
        new Resource::TLeastRecentlyUsedStrategy(budget));
    std::vector<TSharedPtr<Resource::TResourceManager>> managers;
    for (const Resource::TResourceKind& kind : Resource::TResourceKind::GetKinds())
    {
        // Managers are created in table order, so the index taken from GetKind below reaches the
        // matching one.
        managers.push_back(kind.CreateManager(fileSystem, cache));
    }

    TProgress progress(std::cerr, IsStandardErrorTerminal(), items.size());
    for (const TCheckItem& item : items)
    {
        progress.Step(item.id.str());
        // The item is counted before loading, so a file that fails still appears in its kind's
        // count.
        ++report.filesPerKind[item.kind->GetKind()];
        try
        {
            // The managers follow the table's order, so a kind's position finds its own.
            const TSharedPtr<Resource::TResource> resource = item.kind->GetResource(
                *managers[static_cast<std::size_t>(item.kind->GetKind())], item.id);
            // LoadLock performs the load and throws on failure. The size is read while the lock is
            // held, and the lock is released straight after.
            resource->LoadLock();
            report.bytesLoaded += resource->GetSize();
            resource->LoadUnlock();
        }
        catch (const std::exception& e)
        {
            // The message names the file under the directory as the user typed it, not the
            // absolute root.
            report.failures.push_back(
                {item.id.str(),
                 DescribeFailure((fs::path(directory) / item.id.str()).string(), e)});
        }
        // Sampled after every item, including failed ones, so this is the largest size seen at
        // those points.
        report.peakCacheSize = std::max(report.peakCacheSize, cache->GetCurrentSize());
    }
    progress.Finish();

    // Failures are reported only once progress.Finish() has run and every item has been tried.
    for (const TFailure& failure : report.failures)
    {
        ReportFailure((fs::path(directory) / failure.file).generic_string(), failure.message);
    }
    if (asJson)
    {
        WriteJson(directory, budget, report);
    }
    else
    {
        WriteText(directory, budget, report);
    }
    // Any single failure, whether an archive or a file, makes the whole check fail.
    return report.failures.empty() ? kExitSuccess : kExitFailure;
}

} // namespace

void RegisterCheckCommand(CLI::App& app, int& exitCode)
{
    // The option values live in shared_ptrs held by the callback, which runs after this function
    // returns. exitCode is captured by reference, so it must outlive the parse.
    auto directory = std::make_shared<std::string>();
    auto budget = std::make_shared<unsigned int>(kDefaultCheckBudget);
    auto asJson = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand(
        "check", "Load every supported file under a directory (and its res.pakz archives) and "
                 "report the failures");
    command->add_option("directory", *directory, "Data directory")->required();
    command
        ->add_option("--budget", *budget,
                     "Cache budget in bytes for the least-recently-used strategy")
        ->capture_default_str();
    command->add_flag("--json", *asJson, "Write one JSON document instead of text");
    command->callback([&exitCode, directory, budget, asJson]
                      { exitCode = RunCheck(*directory, *budget, *asJson); });
}

} // namespace Qres
} // namespace Quarvo
