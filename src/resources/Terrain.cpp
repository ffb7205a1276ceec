#include <Quarvo/Resource/resources/Terrain.h>

#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileNames.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/resources/TerrainManager.h>

#include "core/RethrowLog.h"
#include "filesystem/AtomicFileStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Quarvo
{
namespace Resource
{

namespace
{

constexpr int kBytesPerSample = 2;
constexpr double kLargestSample = 65535.0;
// The step between two samples' heights, in units of the range, rounded to float like the
// terrain files have always been read.
constexpr float kSampleStep = 1.0f / 65535.0f;
// Without a length from the stream, a raw file is read in chunks that double from this size, so
// that a description claiming a huge grid cannot make the reader allocate more than the file
// really holds.
constexpr std::size_t kFirstReadChunk = std::size_t(1) << 20;
// From this many samples on, heights are looked up in a table of every sample's height.
constexpr std::size_t kSampleTableThreshold = std::size_t(1) << 18;

struct TDescription
{
    std::string rawFileID;
    int bytesPerVertex = 0;
    int width = 0;
    int height = 0;
    float cellSize = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
};

std::string DescribeSize(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

TDescription ReadDescription(std::istream& in)
{
    TDescription description;
    in >> description.rawFileID >> description.bytesPerVertex >> description.width >>
        description.height >> description.cellSize >> description.min >> description.max;
    if (in.fail())
    {
        throw std::runtime_error("Malformed terrain description: expected the raw file name, "
                                 "bytes per vertex, width, height, cell size, min and max");
    }
    if (description.width <= 0 || description.height <= 0)
    {
        throw std::runtime_error("Invalid terrain size " +
                                 DescribeSize(description.width, description.height));
    }
    // Sizes are counted in 32 bits throughout, by the cache and by the file systems.
    const std::uint64_t byteCount = static_cast<std::uint64_t>(description.width) *
                                    static_cast<std::uint64_t>(description.height) *
                                    kBytesPerSample;
    if (byteCount > std::numeric_limits<unsigned int>::max())
    {
        throw std::runtime_error("Terrain size " +
                                 DescribeSize(description.width, description.height) +
                                 " is too large for a raw height file");
    }
    return description;
}

// The size the cache accounts for, as the description states it: width x height x bytes per
// vertex, saturated to 32 bits (the bytes per vertex are not checked yet).
unsigned int StatedSize(const TDescription& description)
{
    if (description.bytesPerVertex <= 0)
    {
        return 0;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(description.width) *
                               static_cast<std::uint64_t>(description.height) *
                               static_cast<std::uint64_t>(description.bytesPerVertex);
    return static_cast<unsigned int>(
        std::min<std::uint64_t>(size, std::numeric_limits<unsigned int>::max()));
}

// The bytes left between the stream's position and its end, or npos when the stream cannot
// seek (an archive entry, for example).
std::size_t GetRemainingLength(std::istream& in)
{
    using TPosition = std::streambuf::pos_type;
    const TPosition invalid(std::streambuf::off_type(-1));
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr)
    {
        return std::string::npos;
    }
    const TPosition here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == invalid)
    {
        return std::string::npos;
    }
    const TPosition end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    // Should going back fail, the read that follows fails too and reports it.
    buffer->pubseekpos(here, std::ios_base::in);
    if (end == invalid || end < here)
    {
        return std::string::npos;
    }
    return static_cast<std::size_t>(end - here);
}

// "Read error", followed by how short the raw file `rawName` is for the grid `description` states.
std::runtime_error ShortRawFileError(const std::string& rawName, std::size_t held,
                                     std::size_t needed, const TDescription& description)
{
    return std::runtime_error("Read error: " + rawName + " holds " + std::to_string(held) +
                              " bytes, " + std::to_string(needed) + " needed for " +
                              DescribeSize(description.width, description.height) + " vertices");
}

std::vector<char> ReadRawBytes(std::istream& in, std::size_t byteCount, const std::string& rawName,
                               const TDescription& description)
{
    const std::size_t remaining = GetRemainingLength(in);
    if (remaining != std::string::npos && remaining < byteCount)
    {
        throw ShortRawFileError(rawName, remaining, byteCount, description);
    }
    std::vector<char> bytes;
    std::size_t filled = 0;
    std::size_t target =
        remaining != std::string::npos ? byteCount : std::min(byteCount, kFirstReadChunk);
    while (filled < byteCount)
    {
        bytes.resize(target);
        in.read(bytes.data() + filled, static_cast<std::streamsize>(target - filled));
        if (in.fail())
        {
            throw ShortRawFileError(rawName, filled + static_cast<std::size_t>(in.gcount()),
                                    byteCount, description);
        }
        filled = target;
        target = std::min(byteCount, 2 * target);
    }
    return bytes;
}

// Turns the file's samples (top row first, little-endian) into heights (row y = 0 first).
template <class THeightOf>
void ConvertSamples(const char* bytes, const TDescription& description, float* heights,
                    THeightOf heightOf)
{
    const auto width = static_cast<std::size_t>(description.width);
    const auto height = static_cast<std::size_t>(description.height);
    for (std::size_t row = 0; row < height; ++row)
    {
        const auto* source = reinterpret_cast<const unsigned char*>(bytes) + row * width * 2;
        float* target = heights + (height - 1 - row) * width;
        for (std::size_t column = 0; column < width; ++column)
        {
            target[column] = heightOf(source[2 * column] |
                                      (static_cast<unsigned int>(source[2 * column + 1]) << 8));
        }
    }
}

void ConvertSamples(const char* bytes, const TDescription& description, float range, float* heights)
{
    const double scale = range;
    const double step = kSampleStep;
    const double offset = description.min;
    const auto heightOf = [=](unsigned int sample)
    { return static_cast<float>(sample * scale * step + offset); };
    // A large grid repeats every sample value many times: a table of all 65536 heights turns
    // the arithmetic per sample into one lookup.
    const std::size_t sampleCount =
        static_cast<std::size_t>(description.width) * static_cast<std::size_t>(description.height);
    if (sampleCount < kSampleTableThreshold)
    {
        ConvertSamples(bytes, description, heights, heightOf);
        return;
    }
    std::vector<float> table(65536);
    for (unsigned int sample = 0; sample < table.size(); ++sample)
    {
        table[sample] = heightOf(sample);
    }
    ConvertSamples(bytes, description, heights,
                   [&table](unsigned int sample) { return table[sample]; });
}

// The sample that stands for `value` between `min` and `min` + 65535 / `scale`, rounded to
// the nearest; NaN gives 0.
unsigned int Quantise(float value, double min, double scale)
{
    const double sample = (value - min) * scale;
    if (!(sample > 0.0))
    {
        return 0;
    }
    if (sample >= kLargestSample)
    {
        return 65535;
    }
    return static_cast<unsigned int>(std::lround(sample));
}

std::vector<char> QuantiseSamples(const Math::TUniformGrid2& field, float min, float max)
{
    const auto width = static_cast<std::size_t>(field.GetSize().width);
    const auto height = static_cast<std::size_t>(field.GetSize().height);
    const double span = static_cast<double>(max) - static_cast<double>(min);
    const double scale = span > 0.0 ? kLargestSample / span : 0.0;
    const float* heights = field.GetData();
    std::vector<char> bytes(width * height * kBytesPerSample);
    auto* target = reinterpret_cast<unsigned char*>(bytes.data());
    for (std::size_t row = 0; row < height; ++row)
    {
        const float* source = heights + (height - 1 - row) * width;
        for (std::size_t column = 0; column < width; ++column)
        {
            const unsigned int sample = Quantise(source[column], min, scale);
            target[0] = static_cast<unsigned char>(sample & 0xFFu);
            target[1] = static_cast<unsigned char>(sample >> 8);
            target += 2;
        }
    }
    return bytes;
}

// The shortest text, from the 6 significant digits of the stream's default up to the 9 that
// any float needs, that reads back as `value`: values the default shows exactly stay as they
// were always written, and the others no longer lose digits on each save.
std::string FormatFloat(float value)
{
    std::string text;
    for (int precision = 6; precision <= std::numeric_limits<float>::max_digits10; ++precision)
    {
        std::ostringstream out;
        out.precision(precision);
        out << value;
        text = out.str();
        std::istringstream in(text);
        float readBack = 0.0f;
        if (in >> readBack && readBack == value)
        {
            break;
        }
    }
    return text;
}

bool IsUsableRawFileName(const std::string& name)
{
    // The description stores the name as one token.
    return !name.empty() && std::none_of(name.begin(), name.end(),
                                         [](char c) {
                                             return c == ' ' || c == '\t' || c == '\n' ||
                                                    c == '\v' || c == '\f' || c == '\r';
                                         });
}

// The identifier of the raw file `rawName`, resolved against the directory of the description
// `description`. A name that climbs above the file system's root names no file of the terrain:
// loading it would read, and saving overwrite, a file outside the data.
TFileID GetRawFileIdentifier(const TFileID& description, const std::string& rawName)
{
    TFileID rawID = description.GetRelative(rawName);
    if (rawID.empty() || !ResolveIdentifier(rawID.str()))
    {
        throw std::runtime_error("Raw file " + rawName + " of terrain " + description.str() +
                                 " is outside the file system's root");
    }
    return rawID;
}

// Writes `bytes` through `stream` and, when the file system made it an atomic file stream,
// closes its temporary file without replacing the target yet. Throws naming `id` when a byte did
// not reach the file.
void WriteWhole(std::ostream& stream, const char* bytes, std::size_t count, const TFileID& id)
{
    stream.write(bytes, static_cast<std::streamsize>(count));
    stream.flush();
    auto* atomic = dynamic_cast<TAtomicFileStream*>(&stream);
    if (stream.fail() || (atomic != nullptr && !atomic->CloseTemporary()))
    {
        throw std::runtime_error("File " + id.str() + " save error");
    }
}

// Replaces the file behind `stream` by what was written, when it is an atomic file stream whose
// temporary is still waiting; other streams are complete when they are destroyed.
void CommitSaved(std::unique_ptr<std::ostream>& stream, const TFileID& id)
{
    auto* atomic = dynamic_cast<TAtomicFileStream*>(stream.get());
    if (atomic != nullptr && !atomic->Commit())
    {
        throw std::runtime_error("File " + id.str() + " save error");
    }
    stream.reset();
}

} // namespace

TTerrain::TTerrain() = default;

TTerrain::TTerrain(TTerrainManager* manager, const TFileID& id) : TResource(manager, id) {}

// The resource part starts afresh: a copy belongs to no manager and has no file yet.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
TTerrain::TTerrain(const TTerrain& other)
    : TResource(), m_CellSize(other.m_CellSize), m_Min(other.m_Min), m_Max(other.m_Max),
      m_HeightField(other.m_HeightField)
{
}

TTerrain::~TTerrain() = default;

bool TTerrain::IsSavable() const
{
    return true;
}

TSharedPtr<TResource> TTerrain::Clone() const
{
    return TSharedPtr<TResource>(new TTerrain(*this));
}

void TTerrain::LoadResource()
{
    // Opening the description stays outside the wrapping: its failure reaches the caller with
    // the file system's own message.
    std::unique_ptr<std::istream> descriptionStream = OpenFile(false);
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in loading file " + GetFileID().str(),
        Detail::ECaughtText::InParentheses,
        [&]
        {
            const TDescription description = ReadDescription(*descriptionStream);
            const TFileID rawID = GetRawFileIdentifier(GetFileID(), description.rawFileID);
            const TSharedPtr<TFileSystem> fileSystem = GetResourceManager()->GetFileSystem();
            // Its status is taken before its bytes: a change made while they are read shows too.
            AddDependency(rawID);
            const std::unique_ptr<std::istream> raw = fileSystem->Open(rawID, true);
            descriptionStream.reset();

            SetSize(StatedSize(description));
            const float range = description.max - description.min;
            if (description.bytesPerVertex != kBytesPerSample)
            {
                throw std::runtime_error(
                    "Unsupported byte per vertex: " + std::to_string(description.bytesPerVertex) +
                    "; this reads 2");
            }
            const std::size_t sampleCount = static_cast<std::size_t>(description.width) *
                                            static_cast<std::size_t>(description.height);
            const std::vector<char> bytes = ReadRawBytes(*raw, sampleCount * kBytesPerSample,
                                                         description.rawFileID, description);

            // Built aside, so that a failure leaves the terrain as it was.
            Math::TUniformGrid2 heights(Math::TSize(description.width, description.height));
            ConvertSamples(bytes.data(), description, range, heights.GetData());

            m_RawFileID = description.rawFileID;
            m_CellSize = description.cellSize;
            m_Min = description.min;
            m_Max = description.max;
            m_HeightField = std::move(heights);
        });
}

void TTerrain::UnloadResource()
{
    m_HeightField.Resize(Math::TSize(0, 0));
}

void TTerrain::SaveResource()
{
    // Everything that could make the pair of files unreadable is refused before either is
    // touched.
    const std::string id = GetFileID().str();
    if (m_HeightField.IsEmpty())
    {
        throw std::runtime_error("Terrain " + id + " has no heights to save");
    }
    if (!IsUsableRawFileName(m_RawFileID))
    {
        const char* const why = m_RawFileID.empty()
                                    ? ""
                                    : " (the description stores it as one word: it may hold no "
                                      "spaces)";
        throw std::runtime_error("Terrain " + id + " has no usable raw file name: '" + m_RawFileID +
                                 "'" + why);
    }
    const TFileID rawID = GetRawFileIdentifier(GetFileID(), m_RawFileID);
    if (rawID == GetFileID())
    {
        throw std::runtime_error("Raw file name " + m_RawFileID + " of terrain " + id +
                                 " does not name a file of its own");
    }
    float min = 0.0f;
    float max = 0.0f;
    m_HeightField.CalcMinMax(min, max);
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(m_CellSize))
    {
        throw std::runtime_error("Terrain " + id + " has an infinite height or cell size");
    }
    if (!HasResourceManager() || !GetResourceManager()->HasFileSystem())
    {
        throw std::runtime_error("Terrain " + id + " has no file system to be saved to");
    }

    const std::vector<char> samples = QuantiseSamples(m_HeightField, min, max);
    std::ostringstream description;
    description << m_RawFileID << '\n'
                << kBytesPerSample << '\n'
                << GetSize().width << ' ' << GetSize().height << '\n'
                << FormatFloat(m_CellSize) << '\n'
                << FormatFloat(min) << ' ' << FormatFloat(max) << '\n';

    // Both files are written whole before either replaces its old version, so that an
    // interrupted save leaves the old pair, or the new samples beside the old description only
    // between the two renames. Should the file system's streams not wait for a commit (an
    // archive's entries are replaced together when the archive is completed), each is complete
    // before the next opens.
    const TSharedPtr<TFileSystem> fileSystem = GetResourceManager()->GetFileSystem();
    std::unique_ptr<std::ostream> raw = fileSystem->Save(rawID, true);
    WriteWhole(*raw, samples.data(), samples.size(), rawID);
    if (dynamic_cast<TAtomicFileStream*>(raw.get()) == nullptr)
    {
        raw.reset();
    }
    std::unique_ptr<std::ostream> out = SaveFile(false);
    const std::string descriptionText = description.str();
    WriteWhole(*out, descriptionText.data(), descriptionText.size(), GetFileID());
    // The samples are committed first: should their rename fail, neither file has changed.
    CommitSaved(raw, rawID);
    CommitSaved(out, GetFileID());
    m_Min = min;
    m_Max = max;
}

} // namespace Resource
} // namespace Quarvo
