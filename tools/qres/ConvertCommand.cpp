#include "ConvertCommand.h"

#include "Commands.h"

#include <Quarvo/Resource.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace Quarvo
{
namespace Qres
{

namespace
{

namespace fs = std::filesystem;
using System::TSharedPtr;

enum class EKind
{
    GeneralAnimation,
    SkeletalAnimation,
    Scene,
    Terrain,
    Other
};

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The kind a file name selects, by the same case-sensitive suffixes the managers use.
EKind KindOf(const std::string& name)
{
    const Resource::TFileID id(name);
    if (Resource::TGeneralAnimationManager::IsFileSupported(id))
    {
        return EKind::GeneralAnimation;
    }
    if (Resource::TSkeletalAnimationManager::IsFileSupported(id))
    {
        return EKind::SkeletalAnimation;
    }
    if (Resource::TSceneManager::IsFileSupported(id))
    {
        return EKind::Scene;
    }
    if (Resource::TTerrainManager::IsFileSupported(id))
    {
        return EKind::Terrain;
    }
    return EKind::Other;
}

// Whether the library writes `kind` in the format that `name` selects: animations are saved
// only in their binary form, scenes only as scene XML, terrains as a description and raw file.
bool IsWritable(EKind kind, const std::string& name)
{
    switch (kind)
    {
    case EKind::GeneralAnimation:
        return EndsWith(name, ".gan");
    case EKind::SkeletalAnimation:
        return EndsWith(name, ".san");
    case EKind::Scene:
        return EndsWith(name, ".scn.xml") || EndsWith(name, ".tmp.xml");
    case EKind::Terrain:
        return EndsWith(name, ".ted");
    case EKind::Other:
        break;
    }
    return false;
}

const char* const kSupportedPairs = ".gan.xml or .gan -> .gan, .san.xml or .san -> .san, "
                                    ".scn.xml or .tmp.xml -> .scn.xml or .tmp.xml, .ted -> .ted";

// A manager over the deepest directory holding both files, so that one resource can be loaded
// under the input's identifier and saved under the output's.
struct TCommonRoot
{
    TSharedPtr<Resource::TFileSystem> fileSystem;
    Resource::TFileID input;
    Resource::TFileID output;
};

TCommonRoot FindCommonRoot(const std::string& input, const std::string& output)
{
    const fs::path in = fs::absolute(input).lexically_normal();
    const fs::path out = fs::absolute(output).lexically_normal();
    const fs::path inDirectory = in.parent_path();
    const fs::path outDirectory = out.parent_path();
    fs::path root;
    for (auto a = inDirectory.begin(), b = outDirectory.begin();
         a != inDirectory.end() && b != outDirectory.end() && *a == *b; ++a, ++b)
    {
        root /= *a;
    }
    std::string rootText = root.generic_string();
    if (rootText.empty() || rootText.back() != '/')
    {
        rootText += '/';
    }
    TCommonRoot common;
    common.fileSystem = new Resource::TRawFileSystem(rootText);
    common.input = Resource::TFileID(in.lexically_relative(root).generic_string());
    common.output = Resource::TFileID(out.lexically_relative(root).generic_string());
    return common;
}

// Loads the input as `TManager`'s kind, lets `prepare` look at or adjust the loaded resource and
// saves it under the output's identifier.
template <typename TManager, typename TGet, typename TPrepare>
void Resave(const TCommonRoot& common, TGet get, TPrepare prepare)
{
    TSharedPtr<TManager> manager(new TManager(common.fileSystem));
    auto resource = get(*manager, common.input);
    if (!resource)
    {
        throw std::runtime_error(common.input.str() + " is not a file of the expected kind");
    }
    resource->LoadLock();
    prepare(*resource);
    resource->Save(common.output);
    resource->LoadUnlock();
}

// The binary skeletal format has no field for the offset scale: say so rather than drop it
// silently.
void WarnOfOffsetScale(const Resource::TSkeletalAnimation& animation)
{
    if (animation.GetOffsetScale() != 1.0f)
    {
        std::cerr << "qres: warning: the binary format keeps no offset scale; the scale "
                  << animation.GetOffsetScale() << " of " << animation.GetFileID().str()
                  << " is not written" << std::endl;
    }
}

int RunConvert(const std::string& input, const std::string& output)
{
    const std::string why = WhyNotConvertible(input, output);
    if (!why.empty())
    {
        std::cerr << "qres: cannot convert " << input << " to " << output << ": " << why
                  << "\nqres: supported conversions: " << kSupportedPairs << std::endl;
        return kExitUsage;
    }
    const fs::path outDirectory = fs::absolute(output).parent_path();
    if (!fs::is_directory(outDirectory))
    {
        std::cerr << "qres: cannot write " << output << ": the directory " << outDirectory.string()
                  << " does not exist" << std::endl;
        return kExitFailure;
    }
    const TCommonRoot common = FindCommonRoot(input, output);
    std::string written = output;
    const auto nothing = [](const Resource::TResource&) {};
    switch (KindOf(fs::path(input).filename().string()))
    {
    case EKind::GeneralAnimation:
        Resave<Resource::TGeneralAnimationManager>(
            common, [](auto& m, const auto& id) { return m.GetGeneralAnimation(id); }, nothing);
        break;
    case EKind::SkeletalAnimation:
        Resave<Resource::TSkeletalAnimationManager>(
            common, [](auto& m, const auto& id) { return m.GetSkeletalAnimation(id); },
            WarnOfOffsetScale);
        break;
    case EKind::Scene:
        Resave<Resource::TSceneManager>(
            common, [](auto& m, const auto& id) { return m.GetScene(id); }, nothing);
        break;
    case EKind::Terrain:
    {
        // The raw file is named after the new description and lies beside it, so that the
        // converted pair never shares the source's raw file. The name is set after the load,
        // which reads the source's.
        const std::string outName = fs::path(output).filename().string();
        const std::string rawName = outName.substr(0, outName.size() - 4) + ".raw";
        Resave<Resource::TTerrainManager>(
            common, [](auto& m, const auto& id) { return m.GetTerrain(id); },
            [&rawName](Resource::TTerrain& terrain) { terrain.SetRawFileID(rawName); });
        written += " and " + (fs::path(output).parent_path() / rawName).string();
        break;
    }
    case EKind::Other:
        break;
    }
    std::cout << input << " -> " << written << std::endl;
    return kExitSuccess;
}

} // namespace

std::string WhyNotConvertible(const std::string& input, const std::string& output)
{
    const std::string inName = fs::path(input).filename().string();
    const std::string outName = fs::path(output).filename().string();
    const EKind kind = KindOf(inName);
    if (kind == EKind::Other && Resource::TSkeletonManager::IsFileSupported(inName))
    {
        return "skeletons are read-only: the library does not write them";
    }
    if (kind == EKind::Other)
    {
        return "the input is no animation, scene or terrain file";
    }
    if (!IsWritable(kind, outName))
    {
        return KindOf(outName) == kind ? "the library does not write that format"
                                       : "the output's extension names another kind of file";
    }
    if (kind == EKind::Terrain && outName.size() <= 4)
    {
        return "the output needs a name before its extension";
    }
    return std::string();
}

void RegisterConvertCommand(CLI::App& app, int& exitCode)
{
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "convert", "Re-save a file through the library in the format OUT's extension selects");
    command->add_option("input", *input, "File to read")->required();
    command->add_option("output", *output, "File to write")->required();
    command->footer(std::string("Supported: ") + kSupportedPairs +
                    ".\nA terrain's raw file is written beside OUT, named after it (b.ted: b.raw)."
                    "\nExit codes: 0 written, 1 the input does not load or OUT cannot be written,"
                    " 2 bad usage or an unsupported pair (nothing written).");
    command->callback([&exitCode, input, output] { exitCode = RunConvert(*input, *output); });
}

} // namespace Qres
} // namespace Quarvo
