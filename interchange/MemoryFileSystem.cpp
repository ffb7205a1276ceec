/*
 * Keeps saved files as strings in a map keyed by the identifier's text. Save hands out a stream
 * that writes its map entry only when the stream is destroyed, and Open copies an entry into a
 * fresh string stream. Contents lets the caller take out what was saved. Sizes come from the
 * stored strings, and modification times are always zero.
 */
#include "MemoryFileSystem.h"

#include <sstream>

namespace Quarvo
{
namespace Interchange
{

namespace
{

// A string stream that hands its text to the file system when it is destroyed (closed).
class TCommittingStream : public std::ostringstream
{
public:
    explicit TCommittingStream(std::string& target)
        : std::ostringstream(std::ios::binary), m_Target(target)
    {
    }
    // Destruction is the commit. Until the stream is released, the entry that Save created stays
    // empty, so an Open between the two reads nothing.
    ~TCommittingStream() override { m_Target = str(); }
    TCommittingStream(const TCommittingStream&) = delete;
    TCommittingStream& operator=(const TCommittingStream&) = delete;

private:
    std::string& m_Target;
};

} // namespace

TStringOutput::int_type TStringOutput::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
        m_Target.push_back(traits_type::to_char_type(c));
    }
    // not_eof turns an eof argument into a non-eof value, so a flush-style call with eof is not
    // reported as a failure.
    return traits_type::not_eof(c);
}

std::streamsize TStringOutput::xsputn(const char* text, std::streamsize count)
{
    m_Target.append(text, static_cast<std::size_t>(count));
    return count;
}

TMemoryFileSystem::~TMemoryFileSystem() = default;

bool TMemoryFileSystem::IsExists(const Resource::TFileID& id)
{
    return m_Files.count(id.str()) != 0;
}

unsigned int TMemoryFileSystem::GetSize(const Resource::TFileID& id)
{
    const auto found = m_Files.find(id.str());
    // A missing file and an empty saved file both report size 0.
    return found == m_Files.end() ? 0 : static_cast<unsigned int>(found->second.size());
}

long TMemoryFileSystem::GetLastModificationTime(const Resource::TFileID&)
{
    return 0;
}

std::unique_ptr<std::istream> TMemoryFileSystem::Open(const Resource::TFileID& id, bool)
{
    const auto found = m_Files.find(id.str());
    if (found == m_Files.end())
    {
        throw std::runtime_error("File " + id.str() + " open error");
    }
    return std::make_unique<std::istringstream>(found->second, std::ios::binary);
}

std::unique_ptr<std::ostream> TMemoryFileSystem::Save(const Resource::TFileID& id, bool)
{
    // operator[] creates the entry at once, so IsExists is true as soon as Save returns. Saving
    // the same identifier again replaces its text on close. The reference stays valid while other
    // files are added, because map insertions move no existing entries.
    return std::make_unique<TCommittingStream>(m_Files[id.str()]);
}

void TMemoryFileSystem::Reset() {}

std::string TMemoryFileSystem::Contents(const Resource::TFileID& id) const
{
    const auto found = m_Files.find(id.str());
    return found == m_Files.end() ? std::string() : found->second;
}

} // namespace Interchange
} // namespace Quarvo
