#ifndef QUARVO_RESOURCE_RESOURCES_LOADERBASE_H
#define QUARVO_RESOURCE_RESOURCES_LOADERBASE_H

#include <Quarvo/Export.h>
#include <Quarvo/System/SharedPtr.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// What every loader of every kind shares: the file-name extensions it reads, written without
/// their leading dot ("skl.xml" is one extension). A kind's loader base derives from it and adds
/// the kind's load operations; its loader registry matches file names against the extensions.
class QUARVO_API TLoaderBase : public System::TSharedObject
{
public:
    /// The extensions this loader reads, in the order they were added.
    const std::vector<std::string>& GetExtensions() const { return m_Extensions; }

protected:
    TLoaderBase();
    ~TLoaderBase() override;

    /// Adds an extension that this loader reads.
    void AddExtension(const std::string& extension) { m_Extensions.push_back(extension); }

    /// Unused by the library; kept for loaders that want a name.
    std::string m_Name;

private:
    std::vector<std::string> m_Extensions;
};

} // namespace Resource
} // namespace Quarvo

#endif
