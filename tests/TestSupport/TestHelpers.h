#ifndef QUARVO_TESTS_TESTSUPPORT_TESTHELPERS_H
#define QUARVO_TESTS_TESTSUPPORT_TESTHELPERS_H

#include <filesystem>
#include <functional>
#include <istream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Testing
{

/// Everything left in `in`.
inline std::string ReadAll(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The message of the std::runtime_error that `action` throws, or "no error".
inline std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}

/// Changes the current directory for the life of the object.
class TCurrentDirectory
{
public:
    explicit TCurrentDirectory(const std::filesystem::path& path)
        : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~TCurrentDirectory() { std::filesystem::current_path(m_Previous); }
    TCurrentDirectory(const TCurrentDirectory&) = delete;
    TCurrentDirectory& operator=(const TCurrentDirectory&) = delete;

private:
    std::filesystem::path m_Previous;
};

} // namespace Testing
} // namespace Quarvo

#endif
