/*
 * Shared behaviour of the general animation loaders: opening a file in binary mode and passing the
 * stream to LoadStream, refusing to save, and recording at construction which floating-point type
 * TReal is. LoadFile fills the caller's keys and tags only through LoadStream.
 */
#include <Quarvo/Resource/GeneralAnimationLoader/GeneralAnimationLoader.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

namespace
{
// The number type the library computes with.
using TReal = float;
} // namespace

TGeneralAnimationLoader::TGeneralAnimationLoader()
{
    // TReal is float here, so m_RealType becomes 0.
    CheckRealType();
}

TGeneralAnimationLoader::~TGeneralAnimationLoader() = default;

TGeneralAnimationLoader::TLoadResult
TGeneralAnimationLoader::LoadFile(const char* path, TKeyList& keys, TTagTable& tags)
{
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    // A file that cannot be opened throws before LoadStream runs, so the keys and tags are not
    // touched.
    if (!stream)
    {
        throw std::runtime_error(std::string("Cannot open file ") + path);
    }
    return LoadStream(stream, keys, tags);
}

bool TGeneralAnimationLoader::CanSave() const
{
    // Callers that check CanSave first never reach the throw in SaveStream.
    return false;
}

TAnimationFileFormat TGeneralAnimationLoader::SaveStream(std::ostream&, const TKeyList&,
                                                         const TTagTable&)
{
    throw std::runtime_error("This general animation loader cannot save");
}

void TGeneralAnimationLoader::Cleanup() {}

void TGeneralAnimationLoader::CheckRealType()
{
    // Decided at compile time; for a TReal that is neither float nor double, m_RealType keeps
    // whatever value it had.
    if constexpr (std::is_same_v<TReal, float>)
    {
        m_RealType = 0;
    }
    else if constexpr (std::is_same_v<TReal, double>)
    {
        m_RealType = 1;
    }
}

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
