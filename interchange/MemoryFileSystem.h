#ifndef QUARVO_INTERCHANGE_MEMORYFILESYSTEM_H
#define QUARVO_INTERCHANGE_MEMORYFILESYSTEM_H

#include <Quarvo/Resource.h>

#include <map>
#include <streambuf>
#include <string>

namespace Quarvo
{
namespace Interchange
{

/// An output stream buffer that appends to a string (which the caller may reserve).
class TStringOutput : public std::streambuf
{
public:
    explicit TStringOutput(std::string& target) : m_Target(target) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    std::string& m_Target;
};

/// A file system in memory: what resources save through it is kept, by identifier, so that an
/// import writes nothing to disk until every file of it has been made.
class TMemoryFileSystem : public Resource::TFileSystem
{
public:
    bool IsExists(const Resource::TFileID& id) override;
    unsigned int GetSize(const Resource::TFileID& id) override;
    long GetLastModificationTime(const Resource::TFileID& id) override;
    std::unique_ptr<std::istream> Open(const Resource::TFileID& id, bool binary) override;
    std::unique_ptr<std::ostream> Save(const Resource::TFileID& id, bool binary) override;
    void Reset() override;

    /// What was saved under `id` (empty when nothing was).
    std::string Contents(const Resource::TFileID& id) const;

protected:
    ~TMemoryFileSystem() override;

private:
    std::map<std::string, std::string> m_Files;
};

} // namespace Interchange
} // namespace Quarvo

#endif
