#ifndef QUARVO_TESTS_TESTSUPPORT_TEMPDIRECTORY_H
#define QUARVO_TESTS_TESTSUPPORT_TEMPDIRECTORY_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace Quarvo
{
namespace Testing
{

/// A fresh directory under the system's temporary directory, removed with everything in it when
/// the object goes.
class TTempDirectory
{
public:
    TTempDirectory()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            throw std::runtime_error("cannot create a temporary directory");
        }
        m_Path = pattern;
    }
    ~TTempDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    TTempDirectory(const TTempDirectory&) = delete;
    TTempDirectory& operator=(const TTempDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    /// The directory with a trailing '/', ready to be a file system root.
    std::string Root() const { return m_Path.string() + "/"; }

    /// Writes `content` to `relative` (creating parent directories) and returns the full path.
    std::filesystem::path Write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path file = m_Path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out)
        {
            throw std::runtime_error("cannot write " + file.string());
        }
        return file;
    }

    /// The whole content of `relative`.
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(m_Path / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_Path;
};

} // namespace Testing
} // namespace Quarvo

#endif
