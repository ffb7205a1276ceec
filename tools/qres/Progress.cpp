/*
 * Counts steps and redraws a bar or prints a line for each one; Finish ends the output after the
 * last step.
 */
#include "Progress.h"

#include <unistd.h>

namespace Quarvo
{
namespace Qres
{

TProgress::TProgress(std::ostream& out, bool isTerminal, std::size_t total)
    : m_Out(out), m_IsTerminal(isTerminal), m_Total(total)
{
}

void TProgress::Step(const std::string& what)
{
    ++m_Done;
    if (!m_IsTerminal)
    {
        m_Out << "[" << m_Done << "/" << m_Total << "] " << what << "\n";
        return;
    }
    constexpr std::size_t kWidth = 30;
    // A total of 0 draws the bar full; otherwise it fills in proportion, so 3 of 4 steps give 22
    // of 30 marks.
    const std::size_t filled = m_Total == 0 ? kWidth : kWidth * m_Done / m_Total;
    std::string name = what;
    constexpr std::size_t kNameWidth = 40;
    if (name.size() > kNameWidth)
    {
        // A long name keeps its last 37 characters behind "...", 40 in all, so the end of a path
        // stays visible.
        name = "..." + name.substr(name.size() - (kNameWidth - 3));
    }
    // \33[K clears what a longer name left on the line.
    m_Out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] "
          << m_Done << "/" << m_Total << " " << name << "\33[K" << std::flush;
}

void TProgress::Finish()
{
    // The newline is written only when a bar was drawn, so the next output starts on a fresh line.
    if (m_IsTerminal && m_Done > 0)
    {
        m_Out << "\n";
    }
    m_Out.flush();
}

bool IsStandardErrorTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace Qres
} // namespace Quarvo
