// A terrain description and its raw height file from arbitrary bytes: the input is split at its
// first NUL byte into the description text and the raw file. Every file name ending in ".raw"
// holds the raw bytes. A terrain that loads is walked with the grid queries (when small) and
// saved and loaded again.
#include <Quarvo/Resource/resources/Terrain.h>
#include <Quarvo/Resource/resources/TerrainManager.h>
#include <Quarvo/System/Logger.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

using Quarvo::Math::TPoint;
using Quarvo::Math::Vec3;
using Quarvo::Resource::TFileID;
using Quarvo::Resource::TTerrain;
using Quarvo::Resource::TTerrainManager;
using Quarvo::System::TSharedPtr;

namespace
{

// Aborts instead of throwing, so a failed check ends the process and counts as a finding.
void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

/// A read-only buffer over a string that cannot seek, like an archive entry.
class TForwardOnlyBuffer : public std::streambuf
{
public:
    // Only the get area is set. Seeking falls back to std::streambuf's defaults, which fail, so
    // tellg and seekg give -1.
    explicit TForwardOnlyBuffer(std::string bytes) : m_Bytes(std::move(bytes))
    {
        setg(m_Bytes.data(), m_Bytes.data(), m_Bytes.data() + m_Bytes.size());
    }

private:
    std::string m_Bytes;
};

class TForwardOnlyStream : public std::istream
{
public:
    // The base is built before m_Buffer exists, so it starts with no buffer (badbit). rdbuf then
    // attaches the buffer and clears that state.
    explicit TForwardOnlyStream(std::string bytes)
        : std::istream(nullptr), m_Buffer(std::move(bytes))
    {
        rdbuf(&m_Buffer);
    }

private:
    TForwardOnlyBuffer m_Buffer;
};

/// An output stream that stores what was written into its file when it is destroyed in a
/// good state.
class TMemoryOutput : public std::ostringstream
{
public:
    explicit TMemoryOutput(std::string& file) : m_File(file) {}
    // The content is stored only if no write failed, so a half-written file never replaces the
    // held content.
    ~TMemoryOutput() override
    {
        if (!fail())
        {
            m_File = str();
        }
    }
    TMemoryOutput(const TMemoryOutput&) = delete;
    TMemoryOutput& operator=(const TMemoryOutput&) = delete;

private:
    std::string& m_File;
};

class TMemoryFileSystem : public Quarvo::Resource::TFileSystem
{
public:
    // seekable picks, for every Open, between std::istringstream and a stream that cannot seek.
    TMemoryFileSystem(std::string description, std::string raw, bool seekable)
        : m_Description(std::move(description)), m_Raw(std::move(raw)), m_Seekable(seekable)
    {
    }

    bool IsExists(const TFileID& id) override { return Find(id) != nullptr; }
    unsigned int GetSize(const TFileID& id) override
    {
        const std::string* file = Find(id);
        return file != nullptr ? static_cast<unsigned int>(file->size()) : 0;
    }
    long GetLastModificationTime(const TFileID&) override { return 1; }
    std::unique_ptr<std::istream> Open(const TFileID& id, bool) override
    {
        const std::string* file = Find(id);
        if (file == nullptr)
        {
            throw std::runtime_error("File " + id.str() + " open error");
        }
        if (m_Seekable)
        {
            return std::make_unique<std::istringstream>(*file);
        }
        return std::make_unique<TForwardOnlyStream>(*file);
    }
    // Saving works only to names that Find knows, so a save overwrites the held description or raw
    // bytes. Any other name throws.
    std::unique_ptr<std::ostream> Save(const TFileID& id, bool) override
    {
        std::string* file = Find(id);
        if (file == nullptr)
        {
            throw std::runtime_error("File " + id.str() + " save error");
        }
        return std::make_unique<TMemoryOutput>(*file);
    }
    void Reset() override {}

private:
    // Exactly "maps/t.ted" gives the description. Any name longer than four characters that ends
    // in ".raw" gives the single raw string: "a.raw" matches, while ".raw" alone does not.
    std::string* Find(const TFileID& id)
    {
        const std::string text = id.str();
        if (text == "maps/t.ted")
        {
            return &m_Description;
        }
        if (text.size() > 4 && text.compare(text.size() - 4, 4, ".raw") == 0)
        {
            return &m_Raw;
        }
        return nullptr;
    }

    std::string m_Description;
    std::string m_Raw;
    bool m_Seekable;
};

// The length is computed in double with a tolerance of 1e-4: (0, 1, 0) passes, and so does (0, 0,
// 0).
bool IsUnitOrZero(const Vec3& n)
{
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
    {
        return true; // non-finite heights give no meaningful normal
    }
    const double length =
        std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y +
                  static_cast<double>(n.z) * n.z);
    return length == 0.0 || std::fabs(length - 1.0) < 1e-4;
}

void WalkGrid(const TTerrain& terrain)
{
    const int width = terrain.GetSize().width;
    const int height = terrain.GetSize().height;
    // Walks a one-point border around the grid as well: for width 3, x runs over -1, 0, 1, 2 and
    // 3.
    for (int y = -1; y <= height; ++y)
    {
        for (int x = -1; x <= width; ++x)
        {
            const TPoint point(x, y);
            const bool inside = x >= 0 && y >= 0 && x < width && y < height;
            int types[3];
            TPoint points[8];
            const int edgeCount = terrain.GetEdgeIndices(point, types);
            Check(edgeCount >= 0 && edgeCount <= 3);
            for (int i = 0; i < edgeCount; ++i)
            {
                int faceTypes[2];
                TPoint cells[2];
                const int faceCount = terrain.GetAdjacentFace(point, types[i], cells, faceTypes);
                // Every edge the point reports must have one or two adjacent faces.
                Check(faceCount >= 1 && faceCount <= 2);
                Check(IsUnitOrZero(terrain.GetEdgeNormal(point, types[i])));
            }
            Check(terrain.GetFaceIndices(point, types) <= 2);
            const int neighbours = terrain.GetAdjacentVertice(point, points);
            // Only 0, 3, 5 or 8 neighbours are accepted; points outside the grid must give 0.
            Check(neighbours == 0 || neighbours == 3 || neighbours == 5 || neighbours == 8);
            std::pair<Vec3, Vec3> edges[6];
            Check(terrain.GetAdjacentEdge(point, edges) <= 6);
            if (inside)
            {
                Check(IsUnitOrZero(terrain.GetVertexNormal(point)));
            }
            else
            {
                Check(neighbours == 0);
            }
        }
    }
    // The result is ignored; the call is made only to exercise the overlap query.
    terrain.GetOverlapArea(Quarvo::Math::TAabb3(Vec3(-1, 0, -1), Vec3(2, 0, 2)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        Quarvo::System::GetDefaultLogger().SetSink(nullptr);
        return true;
    }();
    (void)quiet;

    const std::string input(reinterpret_cast<const char*>(data), size);
    // The input splits at its first NUL: "abc\0xy" gives description "abc" and raw "xy". Without a
    // NUL, the whole input is the description and raw is empty.
    const std::size_t split = input.find('\0');
    const std::string description = input.substr(0, split);
    const std::string raw = split == std::string::npos ? "" : input.substr(split + 1);

    TSharedPtr<TMemoryFileSystem> fileSystem(
        new TMemoryFileSystem(description, raw, size % 2 == 0));
    TSharedPtr<TTerrainManager> manager(new TTerrainManager(fileSystem));
    TSharedPtr<TTerrain> terrain = manager->GetTerrain("maps/t.ted");
    try
    {
        terrain->LoadLock();
    }
    catch (const std::runtime_error&)
    {
        // A refused terrain must not be left marked as loaded.
        Check(!terrain->IsLoaded());
        return 0;
    }
    const Quarvo::Math::TSize loadedSize = terrain->GetSize();
    Check(loadedSize.width > 0 && loadedSize.height > 0);
    // Each grid point needs at least two raw bytes, so a 10 by 10 terrain needs an input of at
    // least 200 bytes. The product is formed in std::size_t.
    Check(static_cast<std::size_t>(loadedSize.width) * loadedSize.height * 2 <= size);
    // The grid walk costs time per point, so it runs only up to 4096 points (64 by 64). The long
    // long product cannot overflow.
    if (static_cast<long long>(loadedSize.width) * loadedSize.height <= 4096)
    {
        WalkGrid(*terrain);
    }

    try
    {
        terrain->Save();
    }
    catch (const std::runtime_error&)
    {
        return 0; // non-finite heights or an unusable raw name are refused
    }
    // Unlock, unload and lock again to read back the bytes that Save wrote into the same in-memory
    // files; the size must match what was first loaded.
    terrain->LoadUnlock();
    terrain->Unload();
    terrain->LoadLock();
    Check(terrain->GetSize() == loadedSize);
    return 0;
}
