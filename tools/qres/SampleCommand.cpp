/*
 * Implements "qres sample", which samples a general or skeletal animation at one time, draws it as
 * an SVG plot, or both. TSampledAnimation puts both animation types behind one list of tracks: one
 * track for a general animation, one per bone for a skeletal one. The registered callback parses
 * --time; RunSample checks the options and picks the manager by the file's kind. SampleLoaded
 * keeps the animation load-locked while Report filters the tracks, wraps the time into the loop
 * and writes the plot, the text or the JSON document. Every failure goes through Fail.
 */
#include "SampleCommand.h"

#include "AnimationPlot.h"
#include "Commands.h"
#include "FileLocation.h"
#include "JsonWriter.h"
#include "Messages.h"

#include <algorithm>
#include <cerrno>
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

// A general animation gets a single default-constructed track, whose fields Sample ignores.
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
        // Track i samples bone i under the bone's narrowed name, so the tracks keep the bone
        // order.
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
    // A set m_General means a general animation; otherwise the track's bone index selects the
    // skeletal bone.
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
    // Six significant digits in the stream's default notation: 0.30000001 prints as 0.3, and
    // 1234567 as 1.23457e+06.
    text.precision(6);
    text << value;
    return text.str();
}

// `time` wrapped into one loop of `duration` seconds: any finite time, negative ones too, lands
// in [0, duration), so -0.25 on a 2 s loop is 1.75. An animation without a positive duration is
// sampled at 0.
float WrapIntoLoop(float time, float duration)
{
    // The negated comparison also catches a NaN duration, which fails every comparison.
    if (!(duration > 0.0f) || !std::isfinite(duration))
    {
        return 0.0f;
    }
    // fmod keeps the sign of `time`: -0.25 on a 2 s loop gives -0.25, and adding the duration
    // gives 1.75.
    float wrapped = std::fmod(time, duration);
    if (wrapped < 0.0f)
    {
        wrapped += duration;
    }
    // A tiny negative time rounds up to the duration itself: that is the start of the next loop.
    return wrapped < duration ? wrapped : 0.0f;
}

struct TOptions
{
    std::string file;
    // Empty unless --time was given and parsed; a plot alone needs no time.
    std::optional<float> time;
    // The time in the loop that is sampled, once the animation is loaded.
    float loopTime = 0.0f;
    std::string bone;
    // Kept apart from `bone` so that an empty name given on the command line still selects a bone.
    bool boneGiven = false;
    bool json = false;
    // Empty when no plot was asked for.
    std::string plot;
    bool euler = false;
};

void PrintVector(std::ostream& out, std::initializer_list<float> values)
{
    // Values are separated by single spaces, with none before the first.
    const char* separator = "";
    for (float value : values)
    {
        out << separator << Number(value);
        separator = " ";
    }
}

void WriteJson(const TOptions& options, const std::string& kind, const TSampledAnimation& animation,
               int frameRate, const std::vector<TTrack>& tracks)
{
    TJsonWriter json(std::cout);
    json.BeginObject();
    json.Key("file").String(options.file);
    json.Key("kind").String(kind);
    json.Key("frameRate").Integer(frameRate);
    // The duration is a float, so it goes through the writer's float overload and prints as the
    // float's shortest text.
    json.Key("duration").Number(animation.GetDuration());
    if (!options.plot.empty())
    {
        json.Key("plot").String(options.plot);
    }
    // Without --time the document has no samples, only the animation's facts and the plot's name.
    if (options.time)
    {
        json.Key("time").Number(*options.time);
        json.Key("loopTime").Number(options.loopTime);
        json.Key("samples").BeginArray();
        for (const TTrack& track : tracks)
        {
            const TPoseSample pose = animation.Sample(track, options.loopTime);
            json.BeginObject();
            // Only tracks with a bone index of 0 or more get their name and index written.
            if (track.bone >= 0)
            {
                json.Key("bone").String(track.name);
                json.Key("index").Integer(track.bone);
            }
            json.Key("translation").BeginArray();
            json.Number(pose.translation.x).Number(pose.translation.y).Number(pose.translation.z);
            json.EndArray();
            json.Key("rotation").BeginArray();
            json.Number(pose.rotation.x).Number(pose.rotation.y).Number(pose.rotation.z);
            // The quaternion is written in x y z w order, the same order as the text output.
            json.Number(pose.rotation.w);
            json.EndArray();
            json.Key("scale").Number(pose.scale);
            json.EndObject();
        }
        json.EndArray();
    }
    json.EndObject();
    json.Finish();
    std::cout.flush();
}

void WriteText(const TOptions& options, const std::string& kind, const TSampledAnimation& animation,
               int frameRate, const std::vector<TTrack>& tracks)
{
    // This is only called with --time given, so *options.time holds a value.
    std::cout << options.file << ": " << kind << ", " << frameRate << " fps, duration "
              << Number(animation.GetDuration()) << " s; sampled at " << Number(*options.time)
              << " s";
    // The loop time is shown only when wrapping changed the time, as when 3 on a 2 s loop becomes
    // 1.
    if (options.loopTime != *options.time)
    {
        std::cout << " (" << Number(options.loopTime) << " s into the loop)";
    }
    std::cout << "\n";
    for (const TTrack& track : tracks)
    {
        const TPoseSample pose = animation.Sample(track, options.loopTime);
        // Bone tracks get a heading line, and their values are indented by two spaces.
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

// A failure of the command: one line on standard error and, under --json, the document.
int Fail(const TOptions& options, const std::string& cause, int exitCode)
{
    // The line on standard error is always written; the JSON document goes to standard output only
    // under --json. Returning the code lets callers write return Fail(...).
    ReportFailure(options.file, cause);
    if (options.json)
    {
        WriteErrorDocument("file", options.file, cause);
    }
    return exitCode;
}

// Options are taken by value so loopTime can be set here without changing the caller's copy.
int Report(TOptions options, const std::string& kind, const TSampledAnimation& animation,
           int frameRate)
{
    std::vector<TTrack> tracks = animation.GetTracks();
    if (options.boneGiven)
    {
        // The first track whose name matches exactly is kept; all others are dropped before
        // sampling and plotting.
        const auto found = std::find_if(tracks.begin(), tracks.end(),
                                        [&](const TTrack& t) { return t.name == options.bone; });
        if (found == tracks.end())
        {
            std::string names;
            for (const TTrack& track : tracks)
            {
                // The error lists every track name in order, or "none" when there are no tracks.
                names += (names.empty() ? "" : ", ") + track.name;
            }
            return Fail(options,
                        "has no bone named '" + options.bone +
                            "'; its bones are: " + (names.empty() ? std::string("none") : names),
                        kExitFailure);
        }
        tracks = {*found};
    }
    if (options.time)
    {
        // The wrap needs the loaded animation's duration, so it happens here rather than at
        // parsing.
        options.loopTime = WrapIntoLoop(*options.time, animation.GetDuration());
    }
    if (!options.plot.empty())
    {
        std::ofstream svg(options.plot, std::ios::binary | std::ios::trunc);
        // errno is read right after the open, before other calls can overwrite it.
        const int openError = errno;
        if (!svg)
        {
            ReportFailure(options.plot, "cannot be written: " + DescribeErrno(openError));
            if (options.json)
            {
                WriteErrorDocument("file", options.file,
                                   options.plot +
                                       ": cannot be written: " + DescribeErrno(openError));
            }
            return kExitFailure;
        }
        TPlotOptions plot;
        plot.time = options.time;
        plot.euler = options.euler;
        WritePlotSvg(svg, animation, tracks, options.file, plot);
        // Closing before the stream is tested catches errors from the final flush as well.
        svg.close();
        if (!svg)
        {
            // A plot that failed part way through is removed, so no truncated SVG is left behind.
            std::remove(options.plot.c_str());
            ReportFailure(options.plot, "cannot be written");
            if (options.json)
            {
                WriteErrorDocument("file", options.file, options.plot + ": cannot be written");
            }
            return kExitFailure;
        }
        // Under --json, standard output carries only the document, so the confirmation line is
        // left out.
        if (!options.json)
        {
            std::cout << "plot written to " << options.plot << std::endl;
        }
    }
    if (options.json)
    {
        WriteJson(options, kind, animation, frameRate, tracks);
    }
    else if (options.time)
    {
        // Text output needs a time; with only --plot, nothing more is printed.
        WriteText(options, kind, animation, frameRate, tracks);
    }
    return kExitSuccess;
}

// The number `text` holds in full, or nothing (an empty text too).
std::optional<float> ParseSeconds(const std::string& text)
{
    float value = 0.0f;
    const char* const end = text.data() + text.size();
    const char* begin = text.data();
    // from_chars does not accept a leading '+', so it is skipped here: "+1.5" reads as 1.5, while
    // "+" and "" fail.
    if (begin != end && *begin == '+')
    {
        ++begin;
    }
    const auto result = std::from_chars(begin, end, value);
    // The whole text must be a number, so "1.5s" fails because parsing stops before the end.
    // from_chars also reads "inf" and "nan", which RunSample later rejects as not finite.
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
    {
        return std::nullopt;
    }
    return value;
}

template <class TAnimation>
int SampleLoaded(const TOptions& options, const Resource::TResourceKind& kind,
                 TAnimation& animation)
{
    // The lock is taken before any sampling and released on both paths below. An exception is
    // rethrown for RunSample to describe. If LoadLock itself throws, nothing is unlocked.
    animation.LoadLock();
    try
    {
        const int result =
            Report(options, kind.GetName(), TSampledAnimation(animation), animation.GetFrameRate());
        animation.LoadUnlock();
        return result;
    }
    catch (...)
    {
        animation.LoadUnlock();
        throw;
    }
}

int RunSample(const TOptions& options)
{
    // These usage checks run before the file is touched, and each one returns exit code 2.
    if (!options.time && options.plot.empty())
    {
        return Fail(options, "sample needs --time, --plot or both", kExitUsage);
    }
    if (options.euler && options.plot.empty())
    {
        return Fail(options, "--euler draws the plot's rotations: it needs --plot", kExitUsage);
    }
    if (options.time && !std::isfinite(*options.time))
    {
        return Fail(options, "--time must be a finite number of seconds", kExitUsage);
    }
    try
    {
        // A directory, or a path through a file, fails here before any lookup. A missing file goes
        // on to the library, and DescribeFailure turns its not-found exception into a search
        // description.
        CheckInputPath(options.file);
        const TFileLocation location = LocateFile(options.file);
        // The kind is chosen from the file name alone, not from its content.
        const Resource::TResourceKind* kind = Resource::TResourceKind::FindKind(location.id);
        if (kind != nullptr && kind->GetKind() == Resource::EResourceKind::GeneralAnimation)
        {
            if (options.boneGiven)
            {
                // This is a usage error because a general animation has a single track.
                return Fail(options, "--bone: a general animation has no bones", kExitUsage);
            }
            TSharedPtr<Resource::TGeneralAnimationManager> manager(
                new Resource::TGeneralAnimationManager(location.fileSystem));
            // The shared pointer the manager returns is a temporary that lives until the end of
            // this statement, so the dereferenced animation outlives the SampleLoaded call.
            return SampleLoaded(options, *kind, *manager->GetGeneralAnimation(location.id));
        }
        if (kind != nullptr && kind->GetKind() == Resource::EResourceKind::SkeletalAnimation)
        {
            TSharedPtr<Resource::TSkeletalAnimationManager> manager(
                new Resource::TSkeletalAnimationManager(location.fileSystem));
            return SampleLoaded(options, *kind, *manager->GetSkeletalAnimation(location.id));
        }
        // Any other kind, or a name no kind reads, is a failure (exit 1) rather than a usage
        // error.
        return Fail(options,
                    "not an animation: its name ends in none of .gan, .gan.xml, .san, "
                    ".san.xml",
                    kExitFailure);
    }
    catch (const std::exception& e)
    {
        // Errors from loading, locking or reporting all end here as one described line.
        return Fail(options, DescribeFailure(options.file, e), kExitFailure);
    }
}

} // namespace

void RegisterSampleCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<TOptions>();
    // --time is read as text so ParseSeconds can check it and give the tool's own message instead
    // of CLI11's.
    auto time = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "sample", "Sample an animation's translation, rotation and scale at a time");
    command->add_option("animation", options->file, "Animation (.gan, .gan.xml, .san, .san.xml)")
        ->required();
    CLI::Option* timeOption =
        command->add_option("-t,--time", *time,
                            "Seconds from the start; any time, negative ones too, is wrapped "
                            "into one loop (-0.25 on a 2 s loop samples 1.75)");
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
            // count() tells whether the option appeared at all, so "--bone ''" still counts as
            // given.
            options->boneGiven = boneOption->count() > 0;
            if (timeOption->count() > 0)
            {
                options->time = ParseSeconds(*time);
                if (!options->time)
                {
                    // An unparsable time ends the command here with exit code 2, before RunSample
                    // runs.
                    exitCode = Fail(*options, "--time: '" + *time + "' is not a number of seconds",
                                    kExitUsage);
                    return;
                }
            }
            exitCode = RunSample(*options);
        });
}

} // namespace Qres
} // namespace Quarvo
