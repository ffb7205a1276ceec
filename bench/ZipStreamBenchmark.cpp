// Zip entry streams beside minizip used directly, in the same run: reading and writing a 100 MB
// entry in 64 KiB steps, and two readers alternating over two entries of one archive (which the
// streams serve by decompressing a resumed entry again from its start).
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>

#include <benchmark/benchmark.h>

#include <unzip.h>
#include <zip.h>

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

// Two readers alternating in 64 KiB steps over two entries of `size` bytes of one archive
// (bytes processed: both entries). Every step resumes the other reader, which decompresses its
// entry again up to where it was: the time grows with the square of the size.
void BM_AlternatingReaders(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    TSharedPtr<TArchiveFileSystem> archive(
        new TArchiveFileSystem(TArchives::Get().PairArchive(size)));
    std::vector<char> block(kStep);
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        const auto first = archive->Open("first.bin", true);
        const auto second = archive->Open("second.bin", true);
        std::size_t total = 0;
        for (bool more = true; more;)
        {
            more = false;
            for (std::istream* in : {first.get(), second.get()})
            {
                if (in->read(block.data(), kStep) || in->gcount() > 0)
                {
                    total += static_cast<std::size_t>(in->gcount());
                    more = true;
                }
            }
        }
        Require(total == 2 * size, "bad read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * size));
}
BENCHMARK(BM_AlternatingReaders)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Baseline: the same alternation with one minizip handle per reader, which needs no re-reading.
void BM_AlternatingMinizipHandles(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    const std::string& path = TArchives::Get().PairArchive(size);
    std::vector<char> block(kStep);
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        unzFile first = unzOpen64(path.c_str());
        unzFile second = unzOpen64(path.c_str());
        Require(first != nullptr && second != nullptr, "cannot open the archive");
        OpenEntry(first, "first.bin");
        OpenEntry(second, "second.bin");
        std::size_t total = 0;
        for (bool more = true; more;)
        {
            more = false;
            for (unzFile unzip : {first, second})
            {
                const int read =
                    unzReadCurrentFile(unzip, block.data(), static_cast<unsigned>(kStep));
                if (read > 0)
                {
                    total += static_cast<std::size_t>(read);
                    more = true;
                }
            }
        }
        Require(total == 2 * size, "bad read");
        unzClose(first);
        unzClose(second);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * size));
}
BENCHMARK(BM_AlternatingMinizipHandles)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace Bench
} // namespace Quarvo
