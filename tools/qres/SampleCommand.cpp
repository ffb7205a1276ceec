#include "SampleCommand.h"

#include "AnimationPlot.h"
#include "Commands.h"
#include "FileLocation.h"
#include "JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace Quarvo
{
namespace Qres
{

TSampledAnimation::TSampledAnimation(const Resource::TGeneralAnimation& animation)
    : m_Animation(&animation), m_General(&animation), m_Tracks{TTrack{}}
{
}

TSampledAnimation::TSampledAnimation(const Resource::TSkeletalAnimation& animation)
    : m_Animation(&animation), m_Skeletal(&animation)
{
    const std::vector<std::u16string>& names = animation.GetBoneNames();
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        m_Tracks.push_back({System::ToNarrow(names[i]), static_cast<int>(i)});
    }
}

float TSampledAnimation::GetDuration() const
{
    return m_Animation->GetDuration();
}

TPoseSample TSampledAnimation::Sample(const TTrack& track, float time) const
{
    TPoseSample pose;
    if (m_General != nullptr)
    {
        pose.translation = m_General->GetTranslation(time);
        pose.rotation = m_General->GetRotation(time);
        pose.scale = m_General->GetScale(time);
    }
    else
    {
        pose.translation = m_Skeletal->GetBoneTranslation(track.bone, time);
        pose.rotation = m_Skeletal->GetBoneRotation(track.bone, time);
        pose.scale = m_Skeletal->GetBoneScale(track.bone, time);
    }
    return pose;
}

namespace
{

using System::TSharedPtr;

std::string Number(double value)
{
    std::ostringstream text;
    text.precision(6);
    text << value;
    return text.str();
}

// The double nearest to the shortest decimal that reads back as `value`, so that JSON shows
// 0.2 rather than the float's exact 0.20000000298023224.
double Readable(float value)
{
    if (!std::isfinite(value))
    {
        return value;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::strtod(std::string(buffer, result.ptr).c_str(), nullptr);
}

struct TOptions
{
    std::string file;
    std::optional<float> time;
    std::string bone;
    bool boneGiven = false;
    bool json = false;
    std::string plot;
    bool euler = false;
};

void PrintVector(std::ostream& out, std::initializer_list<float> values)
{
    const char* separator = "";
    for (float value : values)
    {
        out << separator << Number(value);
        separator = " ";
    }
}

void WriteJson(const TOptions& options, const char* kind, const TSampledAnimation& animation,
               int frameRate, const std::vector<TTrack>& tracks)
{
    TJsonWriter json(std::cout);
    json.BeginObject();
    json.Key("file").String(options.file);
    json.Key("kind").String(kind);
    json.Key("frameRate").Integer(frameRate);
    json.Key("duration").Number(Readable(animation.GetDuration()));
    json.Key("time").Number(Readable(*options.time));
    json.Key("samples").BeginArray();
    for (const TTrack& track : tracks)
    {
        const TPoseSample pose = animation.Sample(track, *options.time);
        json.BeginObject();
        if (track.bone >= 0)
        {
            json.Key("bone").String(track.name);
            json.Key("index").Integer(track.bone);
        }
        json.Key("translation").BeginArray();
        for (float value : {pose.translation.x, pose.translation.y, pose.translation.z})
        {
            json.Number(Readable(value));
        }
        json.EndArray();
        json.Key("rotation").BeginArray();
        for (float value : {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w})
        {
            json.Number(Readable(value));
        }
        json.EndArray();
        json.Key("scale").Number(Readable(pose.scale));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
}

void WriteText(const TOptions& options, const char* kind, const TSampledAnimation& animation,
               int frameRate, const std::vector<TTrack>& tracks)
{
    std::cout << options.file << ": " << kind << ", " << frameRate << " fps, duration "
              << Number(animation.GetDuration()) << " s; sampled at " << Number(*options.time)
              << " s\n";
    for (const TTrack& track : tracks)
    {
        const TPoseSample pose = animation.Sample(track, *options.time);
        const char* indent = "";
        if (track.bone >= 0)
        {
            std::cout << "bone " << track.bone << " " << track.name << "\n";
            indent = "  ";
        }
        std::cout << indent << "translation  ";
        PrintVector(std::cout, {pose.translation.x, pose.translation.y, pose.translation.z});
        std::cout << "\n" << indent << "rotation     ";
        PrintVector(std::cout,
                    {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w});
        std::cout << "  (x y z w)\n" << indent << "scale        " << Number(pose.scale) << "\n";
    }
    std::cout.flush();
}

int Report(const TOptions& options, const char* kind, const TSampledAnimation& animation,
           int frameRate)
{
    std::vector<TTrack> tracks = animation.GetTracks();
    if (options.boneGiven)
    {
        const auto found = std::find_if(tracks.begin(), tracks.end(),
                                        [&](const TTrack& t) { return t.name == options.bone; });
        if (found == tracks.end())
        {
            std::cerr << "qres: " << options.file << " has no bone named '" << options.bone << "'"
                      << std::endl;
            return kExitFailure;
        }
        tracks = {*found};
    }
    if (!options.plot.empty())
    {
        std::ofstream svg(options.plot, std::ios::binary | std::ios::trunc);
        TPlotOptions plot;
        plot.time = options.time;
        plot.euler = options.euler;
        WritePlotSvg(svg, animation, tracks, options.file, plot);
        svg.close();
        if (!svg)
        {
            std::remove(options.plot.c_str());
            throw std::runtime_error("Cannot write " + options.plot);
        }
        std::cerr << "qres: plot written to " << options.plot << std::endl;
    }
    if (options.time)
    {
        if (options.json)
        {
            WriteJson(options, kind, animation, frameRate, tracks);
        }
        else
        {
            WriteText(options, kind, animation, frameRate, tracks);
        }
    }
    return kExitSuccess;
}

int RunSample(const TOptions& options)
{
    if (!options.time && options.plot.empty())
    {
        std::cerr << "qres: sample needs --time, --plot or both" << std::endl;
        return kExitUsage;
    }
    if (options.euler && options.plot.empty())
    {
        std::cerr << "qres: --euler draws the plot's rotations: it needs --plot" << std::endl;
        return kExitUsage;
    }
    if (options.time && !std::isfinite(*options.time))
    {
        std::cerr << "qres: --time must be a finite number of seconds" << std::endl;
        return kExitUsage;
    }
    const TFileLocation location = LocateFile(options.file);
    if (Resource::TGeneralAnimationManager::IsFileSupported(location.id))
    {
        if (options.boneGiven)
        {
            std::cerr << "qres: --bone: " << options.file
                      << " is a general animation, which has no bones" << std::endl;
            return kExitUsage;
        }
        TSharedPtr<Resource::TGeneralAnimationManager> manager(
            new Resource::TGeneralAnimationManager(location.fileSystem));
        TSharedPtr<Resource::TGeneralAnimation> animation =
            manager->GetGeneralAnimation(location.id);
        animation->LoadLock();
        const int result = Report(options, "general animation", TSampledAnimation(*animation),
                                  animation->GetFrameRate());
        animation->LoadUnlock();
        return result;
    }
    if (Resource::TSkeletalAnimationManager::IsFileSupported(location.id))
    {
        TSharedPtr<Resource::TSkeletalAnimationManager> manager(
            new Resource::TSkeletalAnimationManager(location.fileSystem));
        TSharedPtr<Resource::TSkeletalAnimation> animation =
            manager->GetSkeletalAnimation(location.id);
        animation->LoadLock();
        const int result = Report(options, "skeletal animation", TSampledAnimation(*animation),
                                  animation->GetFrameRate());
        animation->LoadUnlock();
        return result;
    }
    std::cerr << "qres: " << options.file << " is not an animation (.gan, .gan.xml, .san, .san.xml)"
              << std::endl;
    return kExitFailure;
}

} // namespace

void RegisterSampleCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<TOptions>();
    auto time = std::make_shared<float>(0.0f);
    CLI::App* command = app.add_subcommand(
        "sample", "Sample an animation's translation, rotation and scale at a time");
    command->add_option("animation", options->file, "Animation (.gan, .gan.xml, .san, .san.xml)")
        ->required();
    CLI::Option* timeOption =
        command->add_option("-t,--time", *time, "Seconds from the start (wrap around one loop)");
    CLI::Option* boneOption = command->add_option(
        "-b,--bone", options->bone, "Skeletal animations: only this bone (default: every bone)");
    command->add_flag("--json", options->json, "Print one JSON document");
    command->add_option("--plot", options->plot,
                        "Also draw every channel over one loop into this SVG file (with the "
                        "keys, the tags and the --time marker)");
    command->add_flag("--euler", options->euler,
                      "With --plot: draw rotations as Euler angles in degrees (R = Rz Ry Rx, the "
                      "XML formats' order) instead of quaternions");
    command->footer("Exit codes: 0 sampled, 1 the file does not load or lacks the bone, "
                    "2 bad usage.");
    command->callback(
        [&exitCode, options, time, timeOption, boneOption]
        {
            if (timeOption->count() > 0)
            {
                options->time = *time;
            }
            options->boneGiven = boneOption->count() > 0;
            exitCode = RunSample(*options);
        });
}

} // namespace Qres
} // namespace Quarvo
