// Loading a 4097 x 4097 terrain through its manager against reading its raw file and converting
// the samples in a plain loop, and computing every vertex normal of it against the same
// weighted sum written directly over the height array. The terrain is generated in a temporary
// directory when the program starts and removed when it ends.
#include <Quarvo/Resource/cache/DummyStrategy.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/Terrain.h>
#include <Quarvo/Resource/resources/TerrainManager.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace Quarvo
{
namespace Bench
{
namespace
{

using Math::TPoint;
using Math::Vec3;
using Resource::TTerrain;
using Resource::TTerrainManager;
using System::TSharedPtr;

// The grid is 4097 samples a side, so the raw file holds 4097 × 4097 = 16,785,409 two-byte
// samples, 33,570,818 bytes.
constexpr int kSide = 4097;
// The height range written into the description; the baseline maps sample 0 to -50 and sample
// 65535 to 450.
constexpr float kMin = -50.0f;
constexpr float kMax = 450.0f;

/// The benchmark terrain's two files in a fresh temporary directory.
class TTerrainFiles
{
public:
    TTerrainFiles()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-bench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the pattern string becomes the directory's
        // path; failing here throws before any benchmark can run without inputs.
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_Directory = pattern;

        // Rolling hills with some noise, so that neighbouring samples differ.
        std::vector<char> raw(static_cast<std::size_t>(kSide) * kSide * 2);
        std::uint32_t noise = 1;
        std::size_t at = 0;
        for (int row = 0; row < kSide; ++row)
        {
            for (int column = 0; column < kSide; ++column)
            {
                // A 32-bit linear congruential step whose overflow wraps modulo 2^32; its top
                // eight bits (0 to 255) are the noise added below.
                noise = noise * 1664525u + 1013904223u;
                // The slope is at most 4096 × 7 + 4096 × 3 = 40960, plus 255 of noise, so the
                // 16-bit mask never cuts a sample.
                const unsigned int sample =
                    (static_cast<unsigned int>(row * 7 + column * 3) + (noise >> 24)) & 0xFFFFu;
                // Low byte first, the order the baseline reassembles.
                raw[at++] = static_cast<char>(sample & 0xFFu);
                raw[at++] = static_cast<char>(sample >> 8);
            }
        }
        std::ofstream(m_Directory / "big.raw", std::ios::binary)
            .write(raw.data(), static_cast<std::streamsize>(raw.size()));
        // Names the raw file and writes both sides of the grid and the kMin/kMax range next to two
        // fixed fields.
        std::ofstream(m_Directory / "big.ted") << "big.raw\n2\n"
                                               << kSide << ' ' << kSide << "\n1\n"
                                               << kMin << ' ' << kMax << '\n';
    }
    ~TTerrainFiles()
    {
        std::error_code ignored;
        // The error code keeps a failed removal from throwing out of a destructor at exit.
        std::filesystem::remove_all(m_Directory, ignored);
    }
    // A copy would remove the same directory when it died, while the original still used it.
    TTerrainFiles(const TTerrainFiles&) = delete;
    TTerrainFiles& operator=(const TTerrainFiles&) = delete;

    std::string Root() const { return m_Directory.string() + "/"; }
    std::filesystem::path RawPath() const { return m_Directory / "big.raw"; }

private:
    std::filesystem::path m_Directory;
};

const TTerrainFiles& Files()
{
    // Built on first use, so the terrain is only generated when a benchmark needs it, and removed
    // at program exit.
    static const TTerrainFiles files;
    return files;
}

TSharedPtr<TTerrainManager> MakeManager()
{
    return TSharedPtr<TTerrainManager>(new TTerrainManager(
        TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(Files().Root())),
        TSharedPtr<Resource::TCacheStrategy>(new Resource::TDummyStrategy())));
}

// Kept 64-bit so that multiplying by the iteration count cannot overflow an int.
constexpr std::int64_t kRawBytes = static_cast<std::int64_t>(kSide) * kSide * 2;

// The whole load: description, raw file, conversion into the height field.
void BM_TerrainLoad(benchmark::State& state)
{
    TSharedPtr<TTerrainManager> manager = MakeManager();
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("big.ted");
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        // Load and Unload in each iteration make every iteration repeat the whole load; reading
        // the data pointer keeps the work from being dropped.
        terrain->Load();
        benchmark::DoNotOptimize(terrain->GetHeightField().GetData());
        terrain->Unload();
    }
    // Counting raw-file bytes for both benchmarks makes their throughputs directly comparable.
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_TerrainLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: read the raw file into memory and turn every sample into a height, in file order.
void BM_RawReadAndConvertBaseline(benchmark::State& state)
{
    const float scale = (kMax - kMin) / 65535.0f;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        std::ifstream in(Files().RawPath(), std::ios::binary);
        // Both buffers are allocated inside the loop so that allocation is counted, as in a real
        // load.
        std::vector<char> bytes(static_cast<std::size_t>(kRawBytes));
        in.read(bytes.data(), kRawBytes);
        std::vector<float> heights(bytes.size() / 2);
        const auto* source = reinterpret_cast<const unsigned char*>(bytes.data());
        for (std::size_t i = 0; i < heights.size(); ++i)
        {
            // Reassembles each little-endian sample, as it was written: 0x34 then 0x12 gives
            // 0x1234.
            const unsigned int sample =
                source[2 * i] | (static_cast<unsigned int>(source[2 * i + 1]) << 8);
            heights[i] = static_cast<float>(sample) * scale + kMin;
        }
        benchmark::DoNotOptimize(heights.data());
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
BENCHMARK(BM_RawReadAndConvertBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

const TTerrain& LoadedTerrain()
{
    // Function statics shared by both normal benchmarks: the terrain is loaded and locked once and
    // never unlocked, so neither pays for a load.
    static TSharedPtr<TTerrainManager> manager = MakeManager();
    static TSharedPtr<TTerrain> terrain = []
    {
        TSharedPtr<TTerrain> loaded = manager->GetTerrain("big.ted");
        loaded->LoadLock();
        return loaded;
    }();
    return *terrain;
}

// Every vertex normal of the terrain, one query per vertex.
void BM_TerrainVertexNormals(benchmark::State& state)
{
    const TTerrain& terrain = LoadedTerrain();
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        Vec3 total;
        for (int y = 0; y < kSide; ++y)
        {
            for (int x = 0; x < kSide; ++x)
            {
                // Summing every normal into a value passed to DoNotOptimize keeps the queries from
                // being optimised away.
                total += terrain.GetVertexNormal(TPoint(x, y));
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_TerrainVertexNormals)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same weighted face normals, computed straight from the height array.
void BM_PlainVertexNormalsBaseline(benchmark::State& state)
{
    const TTerrain& terrain = LoadedTerrain();
    const float* heights = terrain.GetHeightField().GetData();
    const float cell = terrain.GetCellSize();
    // Vertex (x, y) sits at x × cell, its height, y × cell; heights are stored row by row.
    const auto at = [&](int x, int y)
    {
        return Vec3(static_cast<float>(x) * cell, heights[static_cast<std::size_t>(y) * kSide + x],
                    static_cast<float>(y) * cell);
    };
    // Cell (x, y) holds two triangles: type 0 is (x,y),(x+1,y+1),(x+1,y), and type 1 is
    // (x,y),(x,y+1),(x+1,y+1).
    const auto face = [&](int x, int y, int type)
    {
        const Vec3 p = at(x, y);
        const Vec3 q = type == 0 ? at(x + 1, y + 1) : at(x, y + 1);
        const Vec3 r = type == 0 ? at(x + 1, y) : at(x + 1, y + 1);
        return Math::Normalize(Math::Cross(q - p, r - p));
    };
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores)
    {
        Vec3 total;
        for (int y = 0; y < kSide; ++y)
        {
            for (int x = 0; x < kSide; ++x)
            {
                Vec3 sum;
                // A vertex touches up to six triangles. It has weight 0.5 in the four where it
                // ends the cell diagonal, a 45-degree corner in plan. It has weight 1 in the two
                // where it is the right-angle corner. The bounds checks keep every neighbouring
                // index on the grid: vertex (4096, 0) uses only face(4095, 0, 0).
                if (x > 0 && y > 0)
                {
                    sum += 0.5f * face(x - 1, y - 1, 0);
                    sum += 0.5f * face(x - 1, y - 1, 1);
                }
                if (x < kSide - 1 && y < kSide - 1)
                {
                    sum += 0.5f * face(x, y, 0);
                    sum += 0.5f * face(x, y, 1);
                }
                if (y > 0 && x < kSide - 1)
                {
                    sum += face(x, y - 1, 1);
                }
                if (x > 0 && y < kSide - 1)
                {
                    sum += face(x - 1, y, 0);
                }
                // The weighted sum is normalised only once, after all the faces around the vertex
                // are added.
                total += Math::Normalize(sum);
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainVertexNormalsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace Bench
} // namespace Quarvo
