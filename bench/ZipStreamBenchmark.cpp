// Zip entry streams beside minizip used directly, in the same run: reading and writing a 100 MB
// entry in 64 KiB steps, two readers alternating over two entries of one archive, and the
// lookups and opens of resources served from a "res.pakz" of many entries.
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>

#include <benchmark/benchmark.h>

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Bench
{
namespace
{

using Resource::TArchiveFileSystem;
using System::TSharedPtr;

constexpr std::size_t kLargeSize = std::size_t{100} << 20;
constexpr std::size_t kStep = std::size_t{64} << 10;

/// Text-like content that deflate shrinks to roughly a third, as resource files do.
std::string MakeContent(std::size_t size, unsigned int seed)
{
    std::string content;
    content.reserve(size + 64);
    unsigned int state = seed;
    while (content.size() < size)
    {
        state = state * 1103515245u + 12345u;
        content += "key_" + std::to_string(state >> 20) + " = " +
                   std::to_string((state >> 8) & 0xfff) + "." + std::to_string(state & 0xff) + "\n";
    }
    content.resize(size);
    return content;
}

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        throw std::runtime_error(what);
    }
}

/// Writes `entries` (name, content) into a new archive at `path` with minizip.
void WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, const std::string*>>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    Require(zip != nullptr, "cannot create the archive");
    for (const auto& entry : entries)
    {
        zip_fileinfo info{};
        Require(zipOpenNewFileInZip(zip, entry.first.c_str(), &info, nullptr, 0, nullptr, 0,
                                    nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK,
                "cannot start an entry");
        for (std::size_t at = 0; at < entry.second->size(); at += kStep)
        {
            const std::size_t count = std::min(kStep, entry.second->size() - at);
            Require(zipWriteInFileInZip(zip, entry.second->data() + at,
                                        static_cast<unsigned>(count)) == ZIP_OK,
                    "cannot write an entry");
        }
        Require(zipCloseFileInZip(zip) == ZIP_OK, "cannot close an entry");
    }
    Require(zipClose(zip, nullptr) == ZIP_OK, "cannot complete the archive");
}

/// The benchmarks' archives, made on first use in a temporary directory removed at exit.
class TArchives
{
public:
    static TArchives& Get()
    {
        static TArchives archives;
        return archives;
    }

    const std::string& LargeContent() const { return m_Large; }

    /// An archive holding "large.bin", 100 MB.
    const std::string& LargeArchive()
    {
        if (m_LargeArchive.empty())
        {
            m_LargeArchive = (m_Directory / "large.zip").string();
            WriteArchive(m_LargeArchive, {{"large.bin", &m_Large}});
        }
        return m_LargeArchive;
    }

    /// An archive holding "first.bin" and "second.bin", each of `size` bytes.
    const std::string& PairArchive(std::size_t size)
    {
        std::string& path = m_PairArchives[size];
        if (path.empty())
        {
            path = (m_Directory / ("pair" + std::to_string(size) + ".zip")).string();
            const std::string first = m_Large.substr(0, size);
            const std::string second = m_Large.substr(m_Large.size() - size);
            WriteArchive(path, {{"first.bin", &first}, {"second.bin", &second}});
        }
        return path;
    }

    std::string NewPath(const std::string& name) const { return (m_Directory / name).string(); }

    TArchives(const TArchives&) = delete;
    TArchives& operator=(const TArchives&) = delete;

private:
    TArchives() : m_Large(MakeContent(kLargeSize, 7))
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-bench-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr, "cannot create a temporary directory");
        m_Directory = pattern;
    }
    ~TArchives()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Directory, ignored);
    }

    std::filesystem::path m_Directory;
    std::string m_Large;
    std::string m_LargeArchive;
    std::map<std::size_t, std::string> m_PairArchives;
};

/// An entry of `unzip` opened for reading with minizip.
void OpenEntry(unzFile unzip, const char* name)
{
    Require(unzLocateFile(unzip, name, 2) == UNZ_OK && unzOpenCurrentFile(unzip) == UNZ_OK,
            "cannot open the entry");
}

// Baseline: minizip's own reads of 64 KiB.
void BM_ReadMinizip(benchmark::State& state)
{
    const std::string& archive = TArchives::Get().LargeArchive();
    std::vector<char> block(kStep);
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        unzFile unzip = unzOpen64(archive.c_str());
        Require(unzip != nullptr, "cannot open the archive");
        OpenEntry(unzip, "large.bin");
        std::size_t total = 0;
        for (int read;
             (read = unzReadCurrentFile(unzip, block.data(), static_cast<unsigned>(kStep))) > 0;)
        {
            total += static_cast<std::size_t>(read);
        }
        Require(total == kLargeSize && unzCloseCurrentFile(unzip) == UNZ_OK, "bad read");
        unzClose(unzip);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_ReadMinizip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same entry through a reading stream of the archive file system, 64 KiB per read().
void BM_ReadUnZipStream(benchmark::State& state)
{
    TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem(TArchives::Get().LargeArchive()));
    std::vector<char> block(kStep);
    const bool binary = state.range(0) != 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        const auto in = archive->Open("large.bin", binary);
        std::size_t total = 0;
        while (in->read(block.data(), kStep) || in->gcount() > 0)
        {
            total += static_cast<std::size_t>(in->gcount());
        }
        Require(total == kLargeSize, "bad read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
    state.SetLabel(binary ? "binary" : "text");
}
BENCHMARK(BM_ReadUnZipStream)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: minizip's own writes of 64 KiB into a new archive.
void BM_WriteMinizip(benchmark::State& state)
{
    const std::string& content = TArchives::Get().LargeContent();
    const std::string path = TArchives::Get().NewPath("written-minizip.zip");
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        WriteArchive(path, {{"large.bin", &content}});
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_WriteMinizip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through a writing stream of the archive file system, 64 KiB per write(), up to the
// completed archive on disk.
void BM_WriteZipStream(benchmark::State& state)
{
    const std::string& content = TArchives::Get().LargeContent();
    const std::string path = TArchives::Get().NewPath("written-stream.zip");
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        state.PauseTiming();
        std::filesystem::remove(path);
        TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem());
        archive->CreateSourceFile(path);
        state.ResumeTiming();
        {
            const auto out = archive->Save("large.bin", true);
            for (std::size_t at = 0; at < content.size(); at += kStep)
            {
                out->write(content.data() + at,
                           static_cast<std::streamsize>(std::min(kStep, content.size() - at)));
            }
        }
        archive->Reset();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_WriteZipStream)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Reads `first` and `second` in turn, `kStep` bytes at a time, to their ends; returns the
/// seconds taken. `read` reads one step of one reader and gives the count read (0 at the end).
template <typename TReader, typename TRead>
double ReadInTurn(TReader first, TReader second, std::size_t expected, TRead read)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t total = 0;
    for (bool more = true; more;)
    {
        more = false;
        for (TReader reader : {first, second})
        {
            const std::size_t count = read(reader);
            total += count;
            more = more || count > 0;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Require(total == expected, "bad read");
    return elapsed.count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Two readers of one archive alternating in 64 KiB steps over two entries of `size` MiB, through
// the archive file system's streams and, in the same rounds, through two minizip handles of
// their own (the peer). Each iteration is one round of both, in alternating order; the reported
// time is the streams' median, beside the peer's median and their ratio.
void BM_InterleavedReaders(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string& path = TArchives::Get().PairArchive(size);
    TSharedPtr<TArchiveFileSystem> archive(new TArchiveFileSystem(path));
    std::vector<char> block(kStep);
    const auto streamRound = [&]
    {
        const auto first = archive->Open("first.bin", true);
        const auto second = archive->Open("second.bin", true);
        return ReadInTurn(first.get(), second.get(), 2 * size,
                          [&block](std::istream* in)
                          {
                              in->read(block.data(), kStep);
                              return static_cast<std::size_t>(in->gcount());
                          });
    };
    const auto minizipRound = [&]
    {
        unzFile first = unzOpen64(path.c_str());
        unzFile second = unzOpen64(path.c_str());
        Require(first != nullptr && second != nullptr, "cannot open the archive");
        OpenEntry(first, "first.bin");
        OpenEntry(second, "second.bin");
        const double seconds =
            ReadInTurn(first, second, 2 * size,
                       [&block](unzFile unzip)
                       {
                           const int read = unzReadCurrentFile(unzip, block.data(),
                                                               static_cast<unsigned>(kStep));
                           return read > 0 ? static_cast<std::size_t>(read) : std::size_t{0};
                       });
        unzClose(first);
        unzClose(second);
        return seconds;
    };
    std::vector<double> streams;
    std::vector<double> minizip;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        if (streams.size() % 2 == 0)
        {
            streams.push_back(streamRound());
            minizip.push_back(minizipRound());
        }
        else
        {
            minizip.push_back(minizipRound());
            streams.push_back(streamRound());
        }
        state.SetIterationTime(streams.back());
    }
    const double streamMedian = Median(streams);
    const double minizipMedian = Median(minizip);
    state.counters["streams_ms"] = streamMedian * 1000.0;
    state.counters["minizip_ms"] = minizipMedian * 1000.0;
    state.counters["ratio"] = streamMedian / minizipMedian;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * size));
}
// One registration per size: each has its own count of rounds.
BENCHMARK(BM_InterleavedReaders)
    ->Arg(1)
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_InterleavedReaders)
    ->Arg(8)
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_InterleavedReaders)
    ->Arg(64)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

constexpr int kManyEntries = 2000;

std::string ManyEntriesName(int i)
{
    return "clip" + std::to_string(i) + ".gan";
}

/// A directory holding only a "res.pakz" of kManyEntries small entries, as a game ships its
/// resources.
const std::string& ManyEntriesDirectory()
{
    static const std::string directory = []
    {
        const std::string path = TArchives::Get().NewPath("many");
        std::filesystem::create_directories(path);
        std::vector<std::string> contents;
        contents.reserve(kManyEntries);
        for (int i = 0; i < kManyEntries; ++i)
        {
            contents.push_back(MakeContent(300, static_cast<unsigned int>(i)));
        }
        std::vector<std::pair<std::string, const std::string*>> entries;
        entries.reserve(kManyEntries);
        for (int i = 0; i < kManyEntries; ++i)
        {
            entries.emplace_back(ManyEntriesName(i), &contents[static_cast<std::size_t>(i)]);
        }
        WriteArchive(path + "/res.pakz", entries);
        return path + "/";
    }();
    return directory;
}

/// The names the lookups take in turn, spread over the whole directory.
std::vector<std::string> LookedUpNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < kManyEntries; i += 7)
    {
        names.push_back(ManyEntriesName(i));
    }
    return names;
}

// The status of resources served from a "res.pakz" of kManyEntries entries, as every manager
// lookup asks it, through the directory file system (names spread over the whole directory).
void BM_ArchiveServedStatus(benchmark::State& state)
{
    TSharedPtr<Resource::TRawFileSystem> files(
        new Resource::TRawFileSystem(ManyEntriesDirectory()));
    const std::vector<std::string> ids = LookedUpNames();
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        Require(files->GetFileStatus(Resource::TFileID(ids[next])).exists, "missing entry");
        next = (next + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArchiveServedStatus);

// Peer: the same lookups as minizip's search of the directory gives them.
void BM_MinizipLocateStatus(benchmark::State& state)
{
    unzFile unzip = unzOpen64((ManyEntriesDirectory() + "res.pakz").c_str());
    Require(unzip != nullptr, "cannot open the archive");
    const std::vector<std::string> names = LookedUpNames();
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        unz_file_info64 info{};
        Require(unzLocateFile(unzip, names[next].c_str(), 2) == UNZ_OK &&
                    unzGetCurrentFileInfo64(unzip, &info, nullptr, 0, nullptr, 0, nullptr, 0) ==
                        UNZ_OK,
                "missing entry");
        next = (next + 1) % names.size();
    }
    unzClose(unzip);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MinizipLocateStatus);

// Opening and reading a small resource served from the same "res.pakz".
void BM_ArchiveServedOpen(benchmark::State& state)
{
    TSharedPtr<Resource::TRawFileSystem> files(
        new Resource::TRawFileSystem(ManyEntriesDirectory()));
    const std::vector<std::string> ids = LookedUpNames();
    std::vector<char> block(kStep);
    std::size_t next = 0;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        const auto in = files->Open(Resource::TFileID(ids[next]), true);
        in->read(block.data(), kStep);
        Require(in->gcount() == 300, "bad read");
        next = (next + 1) % ids.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArchiveServedOpen);

} // namespace
} // namespace Bench
} // namespace Quarvo
