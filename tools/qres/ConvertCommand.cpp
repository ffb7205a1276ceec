#include "ConvertCommand.h"

#include "Commands.h"
#include "Messages.h"

#include <Quarvo/Resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Qres
{

namespace
{

namespace fs = std::filesystem;
using System::TSharedPtr;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The kind a file name selects, by the same case-sensitive suffixes the managers use.
const Resource::TResourceKind* KindOf(const std::string& name)
{
    return Resource::TResourceKind::FindKind(Resource::TFileID(name));
}

// Whether the library writes `kind` in the format that `name` selects (animations are saved
// only in their binary form, scenes only as scene XML, terrains as a description and raw file),
// with a name before the extension.
bool IsWritable(const Resource::TResourceKind& kind, const std::string& name)
{
    const std::vector<std::string>& extensions = kind.GetSaveExtensions();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&name](const std::string& extension)
                       { return EndsWith(name, "." + extension); });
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

// Loads the input as a resource of `kind`, lets `prepare` look at or adjust the loaded resource
// and saves it under the output's identifier. A failure is reported on the file it concerns;
// the result is then false.
bool Resave(const TCommonRoot& common, const Resource::TResourceKind& kind,
            const std::string& input, const std::string& output,
            const std::function<void(Resource::TResource&)>& prepare)
{
    const TSharedPtr<Resource::TResourceManager> manager = kind.CreateManager(
        common.fileSystem, TSharedPtr<Resource::TCacheStrategy>(new Resource::TDummyStrategy()));
    TSharedPtr<Resource::TResource> resource;
    try
    {
        CheckInputPath(input);
        resource = kind.GetResource(*manager, common.input);
        resource->LoadLock();
    }
    catch (const std::exception& e)
    {
        ReportFailure(input, DescribeFailure(input, e));
        return false;
    }
    bool saved = true;
    try
    {
        prepare(*resource);
        resource->Save(common.output);
    }
    catch (const std::exception& e)
    {
        ReportFailure(output, e.what());
        saved = false;
    }
    resource->LoadUnlock();
    return saved;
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
                  << " (supported: " << kSupportedPairs << ")" << std::endl;
        return kExitUsage;
    }
    const fs::path outDirectory = fs::absolute(output).parent_path();
    if (!fs::is_directory(outDirectory))
    {
        ReportFailure(output, "cannot be written: the directory " + outDirectory.string() +
                                  " does not exist");
        return kExitFailure;
    }
    const TCommonRoot common = FindCommonRoot(input, output);
    const Resource::TResourceKind& kind = *KindOf(fs::path(input).filename().string());
    std::string written = output;
    std::function<void(Resource::TResource&)> prepare = [](Resource::TResource&) {};
    switch (kind.GetKind())
    {
    case Resource::EResourceKind::SkeletalAnimation:
        prepare = [](Resource::TResource& animation)
        { WarnOfOffsetScale(static_cast<const Resource::TSkeletalAnimation&>(animation)); };
        break;
    case Resource::EResourceKind::Terrain:
    {
        // The raw file is named after the new description and lies beside it, so that the
        // converted pair never shares the source's raw file. The name is set after the load,
        // which reads the source's.
        const std::string outName = fs::path(output).filename().string();
        const std::string rawName = outName.substr(0, outName.size() - 4) + ".raw";
        prepare = [rawName](Resource::TResource& terrain)
        { static_cast<Resource::TTerrain&>(terrain).SetRawFileID(rawName); };
        written += " and " + (fs::path(output).parent_path() / rawName).string();
        break;
    }
    default:
        break;
    }
    if (!Resave(common, kind, input, output, prepare))
    {
        return kExitFailure;
    }
    std::cout << input << " -> " << written << std::endl;
    return kExitSuccess;
}

} // namespace

std::string WhyNotConvertible(const std::string& input, const std::string& output)
{
    const std::string inName = fs::path(input).filename().string();
    const std::string outName = fs::path(output).filename().string();
    const Resource::TResourceKind* kind = KindOf(inName);
    if (kind == nullptr)
    {
        return "the input is no animation, scene or terrain file";
    }
    if (!kind->IsSavable())
    {
        return kind->GetName() + "s are read-only: the library does not write them";
    }
    if (!IsWritable(*kind, outName))
    {
        return KindOf(outName) == kind ? "the library does not write that format"
                                       : "the output's extension names another kind of file";
    }
    if (kind->GetKind() == Resource::EResourceKind::Terrain && outName.size() <= 4)
    {
        return "the output needs a name before its extension";
    }
    if (kind->GetKind() == Resource::EResourceKind::Terrain &&
        outName.find_first_of(" \t\n\v\f\r") != std::string::npos)
    {
        // The raw file is named after the output, and a description stores that name as one
        // word.
        return "the raw file name '" + outName.substr(0, outName.size() - 4) +
               ".raw' would hold a space, which a terrain description cannot store";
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
