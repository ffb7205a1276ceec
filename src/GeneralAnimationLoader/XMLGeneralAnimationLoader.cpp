#include <Quarvo/Resource/GeneralAnimationLoader/XMLGeneralAnimationLoader.h>

#include "core/RethrowLog.h"
#include "resources/XMLAnimationHandler.h"

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace GeneralAnimationLoader
{

TXMLGeneralAnimationLoader::TXMLGeneralAnimationLoader()
{
    AddExtension("gan.xml");
}

TXMLGeneralAnimationLoader::~TXMLGeneralAnimationLoader() = default;

TGeneralAnimationLoader::TLoadResult
TXMLGeneralAnimationLoader::LoadStream(std::istream& stream, TKeyList& keys, TTagTable& tags)
{
    Cleanup();
    // Nothing of an earlier document may show through: a document without TransformAnimations
    // has no frame rate. The loader reports what was read, also when the document fails.
    Detail::TXMLAnimationResult read;
    try
    {
        Detail::ReadXMLAnimation(stream, Detail::TXMLAnimationTarget::General(keys, tags), read);
    }
    catch (const std::exception& e)
    {
        m_FrameRate = read.frameRate;
        Detail::LogRethrow(QUARVO_CATCH_SITE, e);
        Cleanup();
        throw std::runtime_error(std::string("Error in loading general animation : ") + e.what());
    }
    catch (...)
    {
        m_FrameRate = read.frameRate;
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        Cleanup();
        throw std::runtime_error("Error in loading general animation");
    }
    m_FrameRate = read.frameRate;
    return TLoadResult{read.frameRate, read.format};
}

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
