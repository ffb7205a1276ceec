#include "FileOutput.h"

#include <Quarvo/Interchange/InterchangeError.h>

#include <filesystem>
#include <utility>

namespace Quarvo
{
namespace Interchange
{

namespace fs = std::filesystem;

TFileOutput::TFileOutput(std::string path) : m_Path(std::move(path))
{
    std::error_code error;
    if (fs::is_regular_file(m_Path, error))
    {
        m_OldSize = fs::file_size(m_Path, error);
        if (error)
        {
            m_OldSize = 0;
        }
        m_Stream.open(m_Path, std::ios::in | std::ios::out | std::ios::binary);
    }
    if (!m_Stream.is_open())
    {
        // A new file, one that cannot be read, or no regular file (a device, a pipe).
        m_OldSize = 0;
        m_Stream.open(m_Path, std::ios::out | std::ios::binary | std::ios::trunc);
    }
}

TFileOutput::~TFileOutput()
{
    if (!m_Closed)
    {
        static_cast<void>(Finish());
    }
}

bool TFileOutput::Finish()
{
    m_Closed = true;
    if (!m_Stream.is_open())
    {
        return false;
    }
    // Where the writing got to: the stream's position while it can tell, else the start.
    const std::fstream::pos_type end = m_Stream.tellp();
    const std::uintmax_t written =
        end == std::fstream::pos_type(-1) ? 0 : static_cast<std::uintmax_t>(std::streamoff(end));
    bool good = !m_Stream.fail();
    m_Stream.close();
    good = good && !m_Stream.fail();
    if (m_OldSize > written || (!good && m_OldSize > 0))
    {
        std::error_code error;
        fs::resize_file(m_Path, written, error);
        good = good && !error;
    }
    return good;
}

void TFileOutput::Close()
{
    if (!Finish())
    {
        throw TInterchangeError(m_Path + ": cannot be written");
    }
}

} // namespace Interchange
} // namespace Quarvo
