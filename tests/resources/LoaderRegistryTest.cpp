/*
 * Tests TLoaderRegistry using a fake loader that only lists extensions. The tests cover matching a
 * file name to a loader, registration order, duplicate and missing entries on Register and
 * Unregister, and copying a registry. A loader is found by the text that follows a dot in the
 * name. When several loaders match, the one registered first wins. GetSupportedExtensions lists
 * each loader's extensions in registration order.
 */
#include <Quarvo/Resource/resources/LoaderBase.h>
#include <Quarvo/Resource/resources/LoaderRegistry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Quarvo
{
namespace Resource
{
namespace
{

using System::TSharedPtr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fake has no loading behaviour and only registers the given extensions, so each test controls
// exactly what the registry can match.
class TFakeLoader : public TLoaderBase
{
public:
    explicit TFakeLoader(std::initializer_list<const char*> extensions)
    {
        for (const char* extension : extensions)
        {
            AddExtension(extension);
        }
    }
};

class TFakeRegistry : public TLoaderRegistry<TFakeLoader>
{
public:
    TFakeRegistry() = default;
};

TEST(LoaderRegistryTest, MatchesTheSuffixAfterADotCaseSensitively)
{
    TFakeRegistry registry;
    TSharedPtr<TFakeLoader> scene(new TFakeLoader({"scn.xml", "tmp.xml"}));
    registry.Register(scene);

    // A match needs a dot right before the extension. ".scn.xml" matches because of its leading
    // dot. "scn.xml", "levels/scn.xml" and "a_scn.xml" do not, because no dot precedes the
    // extension. Case must match exactly.
    const struct
    {
        const char* name;
        bool found;
    } cases[] = {
        {"levels/a.scn.xml", true},  {"levels/a.tmp.xml", true},
        {"a.b.scn.xml", true},       {".scn.xml", true},
        {"levels/a.xml", false},     {"levels/scn.xml", false},
        {"levels/a_scn.xml", false}, {"scn.xml", false},
        {"A.Scn.Xml", false},        {"", false},
    };
    for (const auto& c : cases)
    {
        // The result is compared with the loader itself rather than tested for null, so a hit on
        // the wrong loader also fails.
        EXPECT_EQ(registry.FindLoader(c.name) == scene, c.found) << c.name;
    }
}

TEST(LoaderRegistryTest, FirstRegisteredLoaderWinsAndExtensionsFollowLoaderOrder)
{
    TFakeRegistry registry;
    TSharedPtr<TFakeLoader> first(new TFakeLoader({"xml"}));
    TSharedPtr<TFakeLoader> second(new TFakeLoader({"scn.xml", "xml"}));
    registry.Register(first);
    registry.Register(second);
    registry.Register(first); // already listed: no second entry

    EXPECT_EQ(registry.FindLoader("a.scn.xml"), first);
    // Extensions are not merged across loaders, so "xml" appears once for each loader that lists
    // it.
    EXPECT_THAT(registry.GetSupportedExtensions(), ElementsAre("xml", "scn.xml", "xml"));
    // A count of two means the local pointer plus one registry entry, which shows that the
    // repeated Register added no reference.
    EXPECT_EQ(first->GetRefCount(), 2u);

    registry.Unregister(first);
    // With first gone, "a.scn.xml" falls to second, which lists "scn.xml".
    EXPECT_EQ(registry.FindLoader("a.scn.xml"), second);
    EXPECT_THAT(registry.GetSupportedExtensions(), ElementsAre("scn.xml", "xml"));
    registry.Unregister(first); // not listed: nothing changes
    registry.Unregister(second);
    EXPECT_THAT(registry.GetSupportedExtensions(), IsEmpty());
    EXPECT_FALSE(registry.FindLoader("a.xml"));
}

TEST(LoaderRegistryTest, CopiesShareTheLoaders)
{
    TFakeRegistry registry;
    TSharedPtr<TFakeLoader> loader(new TFakeLoader({"gan"}));
    registry.Register(loader);
    TFakeRegistry copy(registry);
    // A count of three means the local pointer plus one entry in each registry, which shows the
    // copy shares the loader object rather than cloning it.
    EXPECT_EQ(loader->GetRefCount(), 3u);
    EXPECT_EQ(copy.FindLoader("walk.gan"), loader);
    EXPECT_THAT(copy.GetSupportedExtensions(), ElementsAre("gan"));
}

} // namespace
} // namespace Resource
} // namespace Quarvo
