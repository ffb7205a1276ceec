#include <Quarvo/Resource/SkeletonLoader/XMLSkeletonLoader.h>

#include "SkeletonLoader/XMLSkeletonHandler.h"
#include "core/RethrowLog.h"

#include <Quarvo/System/Xml/XmlUtility.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace SkeletonLoader
{

TXMLSkeletonLoader::TXMLSkeletonLoader()
{
    AddExtension("skl.xml");
}

TXMLSkeletonLoader::~TXMLSkeletonLoader() = default;

void TXMLSkeletonLoader::LoadFile(const char* fileName, std::vector<TSkeleton::TBone>& bones,
                                  std::vector<Math::TSrtTransform>& posture)
{
    std::ifstream stream(fileName, std::ios::in | std::ios::binary);
    if (!stream)
    {
        throw std::runtime_error(std::string("Cannot open file ") + fileName);
    }
    LoadStream(stream, bones, posture);
}

void TXMLSkeletonLoader::LoadStream(std::istream& stream, std::vector<TSkeleton::TBone>& bones,
                                    std::vector<Math::TSrtTransform>& posture)
{
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in loading skeleton", Detail::ECaughtText::AfterColon,
        [&]
        {
            Cleanup();
            // The local transform is the object transform of the file being read: nothing of an
            // earlier file may show through where this one leaves a part out.
            m_LocalTransform = Math::TSrtTransform();
            TXMLSkeletonHandler handler(m_LocalTransform, bones, posture);
            System::Xml::TXmlUtility::Parse(stream, &handler);
        },
        [this] { Cleanup(); });
}

} // namespace SkeletonLoader
} // namespace Resource
} // namespace Quarvo
