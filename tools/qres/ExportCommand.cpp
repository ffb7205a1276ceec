/*
 * Implements `qres export`. Each input is loaded through the first manager type that accepts its
 * name and kept load-locked in a TLoaded until the glTF asset is written. The exporter receives
 * skeletons first, then animations, scenes and terrains. The --skeleton file, or else the first
 * skeleton among the inputs, drives every skeletal animation. Bad options return kExitUsage before
 * anything loads, and any later exception prints one message and returns kExitFailure.
 */
#include "ExportCommand.h"

#include "Commands.h"
#include "FileLocation.h"
#include "Messages.h"

#include <Quarvo/Interchange/GltfExporter.h>
#include <Quarvo/Resource.h>

#include <filesystem>
#include <iostream>
#include <memory>

namespace Quarvo
{
namespace Qres
{

namespace
{

using System::TSharedPtr;

// Records which resource type a TLoaded holds; As<T> relies on it to pick the cast.
enum class EKind
{
    Skeleton,
    SkeletalAnimation,
    GeneralAnimation,
    Scene,
    Terrain,
    Unknown
};

// One input, loaded and locked until the asset is written.
struct TLoaded
{
    std::string path;
    // The file name without its kind's extension, used as the name in the asset.
    std::string name;
    EKind kind = EKind::Unknown;
    // Held next to the resource, so the manager that produced it is kept alive as long as the
    // TLoaded is.
    TSharedPtr<Resource::TResourceManager> manager;
    TSharedPtr<Resource::TResource> resource;
    // Set only after LoadLock succeeded, so the destructor unlocks exactly what was locked.
    bool locked = false;

    TLoaded() = default;
    // Copying is disabled because a copy would unlock the same resource a second time.
    TLoaded(const TLoaded&) = delete;
    TLoaded& operator=(const TLoaded&) = delete;
    ~TLoaded()
    {
        if (locked)
        {
            resource->LoadUnlock();
        }
    }
};

// The file name without the extension that selected its kind ("hero_walk" of hero_walk.san).
std::string StemOf(const std::string& file, const std::vector<std::string>& extensions)
{
    // The longest matching extension wins, giving the shortest stem. A name that matches none, or
    // is nothing but an extension, is returned whole.
    std::string best = file;
    for (const std::string& extension : extensions)
    {
        const std::string suffix = "." + extension;
        if (file.size() > suffix.size() &&
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            file.size() - suffix.size() < best.size())
        {
            best = file.substr(0, file.size() - suffix.size());
        }
    }
    return best;
}

// Declared ahead so that Load can wrap it.
std::unique_ptr<TLoaded> LoadFile(const std::string& path);

// Loads `path`; a failure throws "PATH: cause".
std::unique_ptr<TLoaded> Load(const std::string& path)
{
    try
    {
        CheckInputPath(path);
        return LoadFile(path);
    }
    catch (const std::exception& e)
    {
        // Every load error becomes one message prefixed with the path, which RunExport prints
        // unchanged.
        throw std::runtime_error(path + ": " + DescribeFailure(path, e));
    }
}

std::unique_ptr<TLoaded> LoadFile(const std::string& path)
{
    auto loaded = std::make_unique<TLoaded>();
    loaded->path = path;
    // LocateFile supplies the file system to read from and the identifier whose text is matched
    // against each manager's extensions.
    const TFileLocation location = LocateFile(path);
    const std::string file = location.id.str();
    // The first manager type that accepts the identifier decides the kind, tested in this order.
    if (Resource::TSkeletonManager::IsFileSupported(location.id))
    {
        // The raw pointer passes straight into the shared member and is kept only to reach the
        // typed getter.
        auto* manager = new Resource::TSkeletonManager(location.fileSystem);
        loaded->manager = manager;
        loaded->resource = manager->GetSkeleton(location.id);
        loaded->kind = EKind::Skeleton;
        loaded->name = StemOf(file, Resource::TSkeletonManager::GetSupportedExtensions());
    }
    else if (Resource::TSkeletalAnimationManager::IsFileSupported(location.id))
    {
        auto* manager = new Resource::TSkeletalAnimationManager(location.fileSystem);
        loaded->manager = manager;
        loaded->resource = manager->GetSkeletalAnimation(location.id);
        loaded->kind = EKind::SkeletalAnimation;
        loaded->name = StemOf(file, Resource::TSkeletalAnimationManager::GetSupportedExtensions());
    }
    else if (Resource::TGeneralAnimationManager::IsFileSupported(location.id))
    {
        auto* manager = new Resource::TGeneralAnimationManager(location.fileSystem);
        loaded->manager = manager;
        loaded->resource = manager->GetGeneralAnimation(location.id);
        loaded->kind = EKind::GeneralAnimation;
        loaded->name = StemOf(file, Resource::TGeneralAnimationManager::GetSupportedExtensions());
    }
    else if (Resource::TSceneManager::IsFileSupported(location.id))
    {
        auto* manager = new Resource::TSceneManager(location.fileSystem);
        loaded->manager = manager;
        loaded->resource = manager->GetScene(location.id);
        loaded->kind = EKind::Scene;
        loaded->name = StemOf(file, Resource::TSceneManager::GetSupportedExtensions());
    }
    else if (Resource::TTerrainManager::IsFileSupported(location.id))
    {
        auto* manager = new Resource::TTerrainManager(location.fileSystem);
        loaded->manager = manager;
        loaded->resource = manager->GetTerrain(location.id);
        loaded->kind = EKind::Terrain;
        loaded->name = StemOf(file, Resource::TTerrainManager::GetSupportedExtensions());
    }
    else
    {
        // A name that no manager accepts is reported as unsupported before anything is read.
        throw std::runtime_error(UnsupportedFileCause());
    }
    // If LoadLock throws, locked stays false, and destroying the discarded TLoaded does not
    // unlock.
    loaded->resource->LoadLock();
    loaded->locked = true;
    return loaded;
}

// An unchecked downcast: callers choose T to match the TLoaded's kind.
template <class T>
const T& As(const TLoaded& loaded)
{
    return static_cast<const T&>(*loaded.resource);
}

} // namespace

int RunExport(const TExportOptions& options)
{
    // The comparison is case-sensitive, so "OUT.GLB" is refused.
    const std::string extension = std::filesystem::path(options.output).extension().string();
    if (extension != ".glb" && extension != ".gltf")
    {
        std::cerr << "qres: the output must end in .glb or .gltf: " << options.output << std::endl;
        return kExitUsage;
    }
    if (options.terrainStep < 1)
    {
        std::cerr << "qres: --terrain-step must be at least 1" << std::endl;
        return kExitUsage;
    }
    try
    {
        // Every input loads before the exporter exists, so one bad file stops the run before
        // anything is written.
        std::vector<std::unique_ptr<TLoaded>> inputs;
        for (const std::string& path : options.inputs)
        {
            inputs.push_back(Load(path));
        }
        const TLoaded* skeleton = nullptr;
        std::unique_ptr<TLoaded> givenSkeleton;
        if (!options.skeleton.empty())
        {
            givenSkeleton = Load(options.skeleton);
            // A --skeleton that loads as another kind is refused rather than used.
            if (givenSkeleton->kind != EKind::Skeleton)
            {
                throw std::runtime_error(options.skeleton + ": not a skeleton file");
            }
            skeleton = givenSkeleton.get();
        }

        Interchange::TGltfExporter exporter([](const std::string& text)
                                            { std::cerr << "qres: warning: " << text << "\n"; });
        // Skeletons first, so that the animations find their joints.
        std::vector<std::filesystem::path> skeletonPaths;
        const auto addSkeleton = [&](const TLoaded& loaded)
        {
            // Paths are compared after weakly_canonical, so a file given both as --skeleton and as
            // an input, or given twice, is added once.
            const auto canonical = std::filesystem::weakly_canonical(loaded.path);
            if (std::find(skeletonPaths.begin(), skeletonPaths.end(), canonical) ==
                skeletonPaths.end())
            {
                skeletonPaths.push_back(canonical);
                exporter.AddSkeleton(As<Resource::TSkeleton>(loaded), loaded.name);
            }
        };
        if (skeleton != nullptr)
        {
            addSkeleton(*skeleton);
        }
        for (const auto& loaded : inputs)
        {
            if (loaded->kind == EKind::Skeleton)
            {
                // Without --skeleton, the first skeleton input drives the skeletal animations;
                // later skeletons are still added.
                if (skeleton == nullptr)
                {
                    skeleton = loaded.get();
                }
                addSkeleton(*loaded);
            }
        }
        // Skeleton inputs fall to the default branch in this pass and add nothing more.
        for (const auto& loaded : inputs)
        {
            switch (loaded->kind)
            {
            case EKind::SkeletalAnimation:
                // When no skeleton was loaded at all, nullptr is passed.
                exporter.AddSkeletalAnimation(
                    As<Resource::TSkeletalAnimation>(*loaded), loaded->name,
                    skeleton != nullptr ? &As<Resource::TSkeleton>(*skeleton) : nullptr);
                break;
            case EKind::GeneralAnimation:
                exporter.AddGeneralAnimation(As<Resource::TGeneralAnimation>(*loaded),
                                             loaded->name);
                break;
            case EKind::Scene:
                exporter.AddScene(As<Resource::TScene>(*loaded), loaded->name);
                break;
            case EKind::Terrain:
                // terrainStep was checked above to be at least 1.
                exporter.AddTerrain(As<Resource::TTerrain>(*loaded), loaded->name,
                                    options.terrainStep);
                break;
            default:
                break;
            }
        }
        // The inputs stay locked until this write returns, and they are unlocked when the vector
        // leaves scope.
        exporter.Write(options.output);
    }
    catch (const std::exception& e)
    {
        // Load errors already carry their path, so the text is printed as it is.
        std::cerr << "qres: " << e.what() << std::endl;
        return kExitFailure;
    }
    return kExitSuccess;
}

void RegisterExportCommand(CLI::App& app, int& exitCode)
{
    // The options live in a shared_ptr because the callback runs after this function has returned.
    auto options = std::make_shared<TExportOptions>();
    CLI::App* command = app.add_subcommand(
        "export", "Write skeletons, animations, scenes and terrains into one glTF 2.0 asset");
    // Marked required, so CLI11 rejects a run with no input files before RunExport is called.
    command->add_option("inputs", options->inputs, "Resource files")->required();
    command->add_option("-o,--output", options->output, "OUT.glb or OUT.gltf")->required();
    command->add_option("--skeleton", options->skeleton,
                        "Skeleton whose bones the skeletal animations drive (matched by name)");
    command
        ->add_option("--terrain-step", options->terrainStep,
                     "Keep every Nth terrain vertex along each axis")
        ->capture_default_str();
    command->callback([&exitCode, options] { exitCode = RunExport(*options); });
}

} // namespace Qres
} // namespace Quarvo
