#ifndef QUARVO_RESOURCE_RESOURCES_LOADERREGISTRY_H
#define QUARVO_RESOURCE_RESOURCES_LOADERREGISTRY_H

#include <Quarvo/System/SharedPtr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// Whether `fileName` ends in `extension` (written without its leading dot) after a '.',
/// compared character by character, case-sensitively. Only the character before the extension
/// is tested, so "a.b.scn.xml" and ".scn.xml" end in "scn.xml" while "scn.xml" does not. This is
/// how every kind's file recognition tells its files.
inline bool HasFileExtension(const std::string& fileName, const std::string& extension)
{
    const std::size_t n = fileName.size();
    const std::size_t k = extension.size();
    return n >= k + 1 && fileName[n - k - 1] == '.' && fileName.compare(n - k, k, extension) == 0;
}

/// The loaders of one resource kind, in registration order, and the question they answer:
/// which loader reads a file of this name. `TLoader` is the kind's loader base; it offers
/// `GetExtensions()`. Each kind derives its process-wide registry from this template and adds
/// `GetSingleton()`, which registers the kind's default loaders.
template <class TLoader>
class TLoaderRegistry
{
public:
    TLoaderRegistry(const TLoaderRegistry&) = default;
    TLoaderRegistry& operator=(const TLoaderRegistry&) = default;

    /// Appends `loader` unless that very object is listed already. `loader` must not be null.
    void Register(System::TSharedPtr<TLoader> loader)
    {
        if (std::find(m_Loaders.begin(), m_Loaders.end(), loader) == m_Loaders.end())
        {
            m_Loaders.push_back(loader);
        }
        SetupExtensions();
    }

    /// Removes `loader` if that very object is listed, keeping the order of the rest.
    void Unregister(System::TSharedPtr<TLoader> loader)
    {
        const auto found = std::find(m_Loaders.begin(), m_Loaders.end(), loader);
        if (found != m_Loaders.end())
        {
            m_Loaders.erase(found);
        }
        SetupExtensions();
    }

    /// The first loader, in registration order, with an extension that ends `fileName` after
    /// a '.'. Extensions compare case-sensitively. Null when none matches.
    System::TSharedPtr<TLoader> FindLoader(const std::string& fileName) const
    {
        for (const auto& loader : m_Loaders)
        {
            for (const std::string& extension : loader->GetExtensions())
            {
                if (HasFileExtension(fileName, extension))
                {
                    return loader;
                }
            }
        }
        return System::TSharedPtr<TLoader>();
    }

    /// Whether a listed loader reads a file of this name (see FindLoader).
    bool IsFileSupported(const std::string& fileName) const
    {
        return static_cast<bool>(FindLoader(fileName));
    }

    /// Every listed loader's extensions, in loader order; duplicates stay.
    const std::vector<std::string>& GetSupportedExtensions() { return m_Extensions; }

protected:
    TLoaderRegistry() = default;
    ~TLoaderRegistry() = default;

private:
    void SetupExtensions()
    {
        m_Extensions.clear();
        for (const auto& loader : m_Loaders)
        {
            const std::vector<std::string>& extensions = loader->GetExtensions();
            m_Extensions.insert(m_Extensions.end(), extensions.begin(), extensions.end());
        }
    }

    std::vector<System::TSharedPtr<TLoader>> m_Loaders;
    std::vector<std::string> m_Extensions;
};

} // namespace Resource
} // namespace Quarvo

#endif
