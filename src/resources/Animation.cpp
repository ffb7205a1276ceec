/*
 * Formats an animation file's kind and version as text, builds and copies animation resources,
 * looks up tag times by name, and derives a clip's duration from its key count and frame rate.
 */
#include <Quarvo/Resource/resources/Animation.h>

namespace Quarvo
{
namespace Resource
{

std::string TAnimationFileFormat::ToString() const
{
    switch (kind)
    {
    case EKind::Binary:
        return "binary " + version;
    case EKind::XML:
        // XML without a version prints as "XML" alone; binary always appends its version.
        return version.empty() ? "XML" : "XML " + version;
    case EKind::None:
        break;
    }
    return std::string();
}

TAnimation::TAnimation() = default;

TAnimation::TAnimation(TResourceManager* manager, const TFileID& id) : TResource(manager, id) {}

TAnimation::TAnimation(const TAnimation& other)
    : TResource(other), m_FrameRate(other.m_FrameRate), m_Duration(other.m_Duration),
      m_Tags(other.m_Tags), m_FileFormat(other.m_FileFormat)
{
}

TAnimation::~TAnimation() = default;

const std::vector<float>* TAnimation::GetTagTimes(const std::u16string& name) const
{
    const auto found = m_Tags.find(name);
    // Null when no tag has this name.
    return found == m_Tags.end() ? nullptr : &found->second;
}

float TAnimation::ComputeDuration(std::size_t keyCount, int frameRate)
{
    // Guards the wrap of keyCount - 1 at zero keys and a division by a zero or negative rate.
    if (keyCount == 0 || frameRate <= 0)
    {
        return 0.0f;
    }
    // Keys lie one frame apart, so n keys span n - 1 frames: 31 keys at 30 give 1.0 second.
    return static_cast<float>(keyCount - 1) / static_cast<float>(frameRate);
}

} // namespace Resource
} // namespace Quarvo
