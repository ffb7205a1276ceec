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
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in loading general animation", Detail::ECaughtText::AfterColon,
        [&] {
            Detail::ReadXMLAnimation(stream, Detail::TXMLAnimationTarget::General(keys, tags),
                                     read);
        },
        [&]
        {
            m_FrameRate = read.frameRate;
            Cleanup();
        });
    m_FrameRate = read.frameRate;
    return TLoadResult{read.frameRate, read.format};
}

} // namespace GeneralAnimationLoader
} // namespace Resource
} // namespace Quarvo
