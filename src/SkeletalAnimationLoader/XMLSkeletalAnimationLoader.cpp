#include <Quarvo/Resource/SkeletalAnimationLoader/XMLSkeletalAnimationLoader.h>

#include "core/RethrowLog.h"
#include "resources/XMLAnimationHandler.h"

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace SkeletalAnimationLoader
{

namespace
{

// Leaves what a document gave in the loader, for its getters.
void Keep(TSkeletalAnimationLoader& loader, const Detail::TXMLAnimationResult& read)
{
    loader.SetFrameRate(read.frameRate);
    loader.SetLocalTranslation(read.localTranslation);
    loader.SetLocalRotation(read.localRotation);
    loader.SetLocalScale(read.localScale);
}

} // namespace

TXMLSkeletalAnimationLoader::TXMLSkeletalAnimationLoader()
{
    AddExtension("san.xml");
}

TXMLSkeletalAnimationLoader::~TXMLSkeletalAnimationLoader() = default;

TSkeletalAnimationLoader::TLoadResult TXMLSkeletalAnimationLoader::LoadStream(std::istream& stream,
                                                                              TBoneNames& names,
                                                                              TKeyLists& keys,
                                                                              TTagTable& tags)
{
    Cleanup();
    // Nothing of an earlier document may show through: what this one leaves out is the identity
    // local transform, and without SkeletalAnimations there is no frame rate. The loader reports
    // what was read, also when the document fails.
    Detail::TXMLAnimationResult read;
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in loading skeletal animation", Detail::ECaughtText::AfterColon,
        [&]
        {
            Detail::ReadXMLAnimation(
                stream, Detail::TXMLAnimationTarget::Skeletal(names, keys, tags), read);
        },
        [&]
        {
            Keep(*this, read);
            Cleanup();
        });
    Keep(*this, read);
    return TLoadResult{read.frameRate, read.localTranslation, read.localRotation, read.localScale,
                       read.format};
}

} // namespace SkeletalAnimationLoader
} // namespace Resource
} // namespace Quarvo
