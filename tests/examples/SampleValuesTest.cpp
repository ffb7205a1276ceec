// Pins what loading the committed sample files yields, to the bit: every number, name and count
// of each loaded resource is fed into a 64-bit FNV-1a digest, and the digests are compared with
// the ones these files have always produced.
#include <Quarvo/Resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Quarvo
{
namespace
{

using System::TSharedPtr;

// Accumulates one FNV-1a state, and every helper reduces its value to bytes through Byte. The
// order of calls is therefore part of the digest: the same values fed in another order give
// another value.
class TDigest
{
public:
    // One FNV-1a step: xor the byte into the state, then multiply by the 64-bit FNV prime,
    // wrapping modulo 2^64.
    void Byte(unsigned char byte) { m_Value = (m_Value ^ byte) * 0x100000001b3ULL; }
    void Bytes(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
        {
            Byte(bytes[i]);
        }
    }
    // Numbers go in little-endian order, whatever the host's.
    void Int(std::int64_t value)
    {
        // The conversion is modular, so a negative value goes in as its two's-complement bits; -1,
        // for example, feeds eight 0xff bytes.
        const auto bits = static_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
        {
            Byte(static_cast<unsigned char>(bits >> (8 * i)));
        }
    }
    void Float(float value)
    {
        std::uint32_t bits = 0;
        // memcpy takes the float's bit pattern, so 0.0f and -0.0f digest differently. The 32 bits
        // then go through Int as eight bytes, the top four of them zero.
        std::memcpy(&bits, &value, sizeof bits);
        Int(bits);
    }
    void Text(const std::u16string& text)
    {
        // The length goes first so that consecutive texts cannot run together: "ab","c" and
        // "a","bc" give different digests.
        Int(static_cast<std::int64_t>(text.size()));
        for (const char16_t c : text)
        {
            // Each UTF-16 unit is widened to eight bytes.
            Int(c);
        }
    }
    void Text(const std::string& text)
    {
        Int(static_cast<std::int64_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    void Transform(const Math::TSrtTransform& transform)
    {
        Float(transform.scale);
        // The matrix entries go in the order they are stored in m.
        for (const float entry : transform.rotation.m)
        {
            Float(entry);
        }
        Float(transform.translation.x);
        Float(transform.translation.y);
        Float(transform.translation.z);
    }
    void Key(const Resource::TAnimationKey& key)
    {
        // The reserved bytes go in raw as well, so any change to them changes the digest.
        Bytes(key.reserved, sizeof key.reserved);
        Float(key.translation.x);
        Float(key.translation.y);
        Float(key.translation.z);
        Float(key.rotation.x);
        Float(key.rotation.y);
        Float(key.rotation.z);
        Float(key.rotation.w);
        Float(key.scale);
    }
    void Animation(const Resource::TAnimation& animation)
    {
        Int(animation.GetFrameRate());
        Float(animation.GetDuration());
        Int(static_cast<int>(animation.GetFileFormat().kind));
        Text(animation.GetFileFormat().version);
        // Tags go in the order GetTags iterates them, each name followed by its times.
        for (const auto& tag : animation.GetTags())
        {
            Text(tag.first);
            for (const float time : tag.second)
            {
                Float(time);
            }
        }
    }
    void Element(const Resource::TXML::TElement& element)
    {
        Text(element.GetName());
        Text(element.GetValue());
        for (const auto* attribute : element.GetAttributes())
        {
            Text(attribute->GetName());
            Text(attribute->GetValue());
        }
        // The child count precedes the children, so a flat layout and a nested layout of the same
        // elements digest differently.
        Int(static_cast<std::int64_t>(element.GetElements().size()));
        for (const auto* child : element.GetElements())
        {
            Element(*child);
        }
    }
    void Node(const Resource::TScene::TNodeElement& node)
    {
        Int(node.GetIndex());
        Text(node.GetNodeName());
        Text(node.GetType());
        Transform(node.GetTransform());
        Text(node.GetUserDefinedProperties());
        // The node also passes as an XML element, so its name, value, attributes and element
        // children follow the node-specific fields.
        Element(node);
        // The node children are walked apart from the element children, and each walk is prefixed
        // by its own count.
        Int(static_cast<std::int64_t>(node.GetChildren().size()));
        for (const auto* child : node.GetChildren())
        {
            Node(*child);
        }
    }

    std::uint64_t Value() const { return m_Value; }

private:
    // Starts at the 64-bit FNV-1a offset basis.
    std::uint64_t m_Value = 0xcbf29ce484222325ULL;
};

// Builds a fresh raw file system on each call, rooted at the sample directory with a trailing
// slash.
TSharedPtr<Resource::TFileSystem> SampleData()
{
    return TSharedPtr<Resource::TFileSystem>(
        new Resource::TRawFileSystem(std::string(QUARVO_EXAMPLE_DATA) + "/"));
}

std::uint64_t SkeletonDigest(const char* id)
{
    TSharedPtr<Resource::TSkeletonManager> manager(new Resource::TSkeletonManager(SampleData()));
    auto skeleton = manager->GetSkeleton(id);
    // LoadLock loads the resource before any getter is read, and LoadUnlock comes only after the
    // last getter.
    skeleton->LoadLock();
    TDigest digest;
    for (const auto& bone : skeleton->GetBones())
    {
        digest.Int(bone.reserved);
        digest.Text(bone.name);
        digest.Int(bone.parentIndex);
    }
    for (const auto& transform : skeleton->GetPosture())
    {
        digest.Transform(transform);
    }
    skeleton->LoadUnlock();
    return digest.Value();
}

std::uint64_t SceneDigest(const char* id)
{
    TSharedPtr<Resource::TSceneManager> manager(new Resource::TSceneManager(SampleData()));
    auto scene = manager->GetScene(id);
    scene->LoadLock();
    TDigest digest;
    for (const auto* node : scene->GetNodeElements())
    {
        digest.Node(*node);
    }
    scene->LoadUnlock();
    return digest.Value();
}

std::uint64_t GeneralAnimationDigest(const char* id)
{
    TSharedPtr<Resource::TGeneralAnimationManager> manager(
        new Resource::TGeneralAnimationManager(SampleData()));
    auto animation = manager->GetGeneralAnimation(id);
    animation->LoadLock();
    TDigest digest;
    digest.Animation(*animation);
    for (const auto& key : animation->GetKeys())
    {
        digest.Key(key);
    }
    animation->LoadUnlock();
    return digest.Value();
}

std::uint64_t SkeletalAnimationDigest(const char* id)
{
    TSharedPtr<Resource::TSkeletalAnimationManager> manager(
        new Resource::TSkeletalAnimationManager(SampleData()));
    auto animation = manager->GetSkeletalAnimation(id);
    animation->LoadLock();
    TDigest digest;
    digest.Animation(*animation);
    for (const auto& name : animation->GetBoneNames())
    {
        digest.Text(name);
    }
    for (const auto& keys : animation->GetKeyLists())
    {
        // Each key list's length goes first, so keys moving from one bone to another change the
        // digest even when the total stays the same.
        digest.Int(static_cast<std::int64_t>(keys.size()));
        for (const auto& key : keys)
        {
            digest.Key(key);
        }
    }
    digest.Float(animation->GetOffsetTranslation().x);
    digest.Float(animation->GetOffsetTranslation().y);
    digest.Float(animation->GetOffsetTranslation().z);
    digest.Float(animation->GetOffsetRotation().x);
    digest.Float(animation->GetOffsetRotation().y);
    digest.Float(animation->GetOffsetRotation().z);
    digest.Float(animation->GetOffsetRotation().w);
    digest.Float(animation->GetOffsetScale());
    animation->LoadUnlock();
    return digest.Value();
}

TEST(SampleValuesTest, EachSampleLoadsToTheSameBitsAsEver)
{
    struct TCase
    {
        const char* id;
        std::uint64_t (*digest)(const char*);
        std::uint64_t expected;
    };
    // Each file is paired with the digest routine of its kind. Both forms of the door and walk
    // animations are listed, so the binary and XML readers are each pinned.
    const TCase cases[] = {
        {"hero.skl.xml", SkeletonDigest, 0xa1a8504bfcedb094ULL},
        {"level.scn.xml", SceneDigest, 0x2241c96457e96775ULL},
        {"door.gan", GeneralAnimationDigest, 0xbcbad3573036029dULL},
        {"door.gan.xml", GeneralAnimationDigest, 0xba45f0d44502e41cULL},
        {"hero_walk.san", SkeletalAnimationDigest, 0xb8ac610c09ecc079ULL},
        {"hero_walk.san.xml", SkeletalAnimationDigest, 0x2d417921da5b104fULL},
        {"hero_idle_v60.san", SkeletalAnimationDigest, 0xe9e8a22364a89afaULL},
    };
    for (const TCase& sample : cases)
    {
        // On a mismatch the digest is computed again for the message and printed in hex, the form
        // the table uses.
        EXPECT_EQ(sample.digest(sample.id), sample.expected)
            << sample.id << std::hex << ": 0x" << sample.digest(sample.id);
    }
}

} // namespace
} // namespace Quarvo
