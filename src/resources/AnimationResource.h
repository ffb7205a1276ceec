#ifndef QUARVO_SRC_RESOURCES_ANIMATIONRESOURCE_H
#define QUARVO_SRC_RESOURCES_ANIMATIONRESOURCE_H

#include "core/RethrowLog.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace Quarvo
{
namespace Resource
{
namespace Detail
{

/// The loader that the registry `TRegistry` picks for the file `id`. Throws std::runtime_error
/// "Unsupported extension of file <id>" when none does.
template <class TRegistry>
auto FindAnimationLoader(const std::string& id)
{
    auto loader = TRegistry::GetSingleton().FindLoader(id);
    if (!loader)
    {
        throw std::runtime_error("Unsupported extension of file " + id);
    }
    return loader;
}

/// The loader that the registry `TRegistry` picks for saving the file `id`. Throws
/// std::runtime_error naming the binary format when none does or the one it picks cannot save;
/// `kind` starts the message ("General", "Skeletal").
template <class TRegistry>
auto FindSavingAnimationLoader(const std::string& id, const char* kind)
{
    auto loader = TRegistry::GetSingleton().FindLoader(id);
    if (!loader || !loader->CanSave())
    {
        throw std::runtime_error(
            std::string("Incorrect file extension. ") + kind +
            " animation must be saved as binary format. Filename must be in correct extension. "
            "Please use TResource::Save(const TFileID &) to change file ID and save as binary "
            "format");
    }
    return loader;
}

/// Runs a function when it goes out of scope: puts back what a save lent a shared loader.
template <class TFunction>
class TOnExit
{
public:
    explicit TOnExit(TFunction function) : m_Function(std::move(function)) {}
    ~TOnExit() { m_Function(); }
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;

private:
    TFunction m_Function;
};

} // namespace Detail
} // namespace Resource
} // namespace Quarvo

#endif
