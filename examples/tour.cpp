// A short tour of the resource library: one manager per kind over a data directory, resources
// looked up by identifier, loaded while locked, then read. Run it with the data directory as its
// argument (default: examples/data).
#include <Quarvo/Resource.h>

#include <exception>
#include <iostream>
#include <string>

using namespace Quarvo;
using System::TSharedPtr;

int main(int argc, char** argv)
{
    const std::string root = std::string(argc > 1 ? argv[1] : "examples/data") + "/";
    try
    {
        // One file system and one cache budget may serve several managers. Files missing from
        // the directory are looked for in its "res.pakz".
        TSharedPtr<Resource::TFileSystem> files(new Resource::TRawFileSystem(root));
        TSharedPtr<Resource::TCacheStrategy> cache(
            new Resource::TLeastRecentlyUsedStrategy(1024 * 1024));

        // A skeleton: the bones and their parents.
        TSharedPtr<Resource::TSkeletonManager> skeletons(
            new Resource::TSkeletonManager(files, cache));
        {
            // Loads on the first lock; while locked the cache leaves it loaded. The lock is
            // released when the scope ends, also when something in it throws.
            const Resource::TLoadLock<Resource::TSkeleton> hero(
                skeletons->GetSkeleton("hero.skl.xml"));
            std::cout << "hero.skl.xml: " << hero->GetBones().size() << " bones\n";
            for (const Resource::TSkeleton::TBone& bone : hero->GetBones())
            {
                std::cout << "  " << System::ToNarrow(bone.name) << " (parent " << bone.parentIndex
                          << ")\n";
            }
        }

        // A skeletal animation, sampled per bone at any time (it loops over its duration).
        TSharedPtr<Resource::TSkeletalAnimationManager> animations(
            new Resource::TSkeletalAnimationManager(files, cache));
        {
            const Resource::TLoadLock<Resource::TSkeletalAnimation> walk(
                animations->GetSkeletalAnimation("hero_walk.san"));
            std::cout << "hero_walk.san: " << walk->GetFrameRate() << " fps, "
                      << walk->GetDuration() << " s\n";
            const int arm = 3; // bone indexes follow GetBoneNames()
            const Math::Quaternion turn = walk->GetBoneRotation(arm, 0.25f);
            std::cout << "  " << System::ToNarrow(walk->GetBoneNames()[arm])
                      << " at 0.25 s: rotation (" << turn.x << ", " << turn.y << ", " << turn.z
                      << ", " << turn.w << ")\n";
            if (const std::vector<float>* steps = walk->GetTagTimes(u"RightFoot"))
            {
                std::cout << "  RightFoot at " << steps->front() << " s\n";
            }
        }

        // A general animation served from res.pakz: the directory holds no coin.gan.
        TSharedPtr<Resource::TGeneralAnimationManager> objects(
            new Resource::TGeneralAnimationManager(files, cache));
        {
            const Resource::TLoadLock<Resource::TGeneralAnimation> coin(
                objects->GetGeneralAnimation("coin.gan"));
            const Math::Vec3 up = coin->GetTranslation(0.25f);
            std::cout << "coin.gan (from res.pakz): " << coin->GetKeys().size()
                      << " keys, height at 0.25 s " << up.y << "\n";
        }

        // A terrain: a height field with mesh queries.
        TSharedPtr<Resource::TTerrainManager> terrains(new Resource::TTerrainManager(files, cache));
        {
            const Resource::TLoadLock<Resource::TTerrain> island(
                terrains->GetTerrain("island.ted"));
            const Math::TPoint centre(island->GetSize().width / 2, island->GetSize().height / 2);
            const Math::Vec3 normal = island->GetVertexNormal(centre);
            std::cout << "island.ted: " << island->GetSize().width << " x "
                      << island->GetSize().height << ", heights " << island->GetMin() << " to "
                      << island->GetMax() << ", centre "
                      << island->GetHeightField().GetValue(centre) << " with normal (" << normal.x
                      << ", " << normal.y << ", " << normal.z << ")\n";
        }
    }
    catch (const std::exception& e)
    {
        // Every load failure is an exception naming the file and the cause.
        std::cerr << "tour: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
