#include "SampleCommand.h"

#include "Commands.h"
#include "FileLocation.h"
#include "JsonWriter.h"
#include "Messages.h"

#include <Quarvo/System/Xml/XmlEscape.h>

#include <algorithm>
#include <array>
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

TSampledAnimation::TSampledAnimation(const Resource::TGeneralAnimation& animation)
    : m_General(&animation), m_Tracks{TTrack{}}
{
}

TSampledAnimation::TSampledAnimation(const Resource::TSkeletalAnimation& animation)
    : m_Skeletal(&animation)
{
    const std::vector<std::u16string>& names = animation.GetBoneNames();
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        m_Tracks.push_back({System::ToNarrow(names[i]), static_cast<int>(i)});
    }
}

float TSampledAnimation::GetDuration() const
{
    return m_General != nullptr ? m_General->GetDuration() : m_Skeletal->GetDuration();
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

constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 150;
constexpr int kMarginLeft = 70;
constexpr int kMarginRight = 90;
constexpr int kGap = 34;

struct TChannel
{
    const char* name;
    const char* colour;
    float (*get)(const TPoseSample&);
};

const std::array<TChannel, 3> kTranslationChannels = {{
    {"x", "#d62728", [](const TPoseSample& p) { return p.translation.x; }},
    {"y", "#2ca02c", [](const TPoseSample& p) { return p.translation.y; }},
    {"z", "#1f77b4", [](const TPoseSample& p) { return p.translation.z; }},
}};
const std::array<TChannel, 4> kRotationChannels = {{
    {"x", "#d62728", [](const TPoseSample& p) { return p.rotation.x; }},
    {"y", "#2ca02c", [](const TPoseSample& p) { return p.rotation.y; }},
    {"z", "#1f77b4", [](const TPoseSample& p) { return p.rotation.z; }},
    {"w", "#7f7f7f", [](const TPoseSample& p) { return p.rotation.w; }},
}};
const std::array<TChannel, 1> kScaleChannels = {{
    {"s", "#9467bd", [](const TPoseSample& p) { return p.scale; }},
}};

std::string Number(double value)
{
    std::ostringstream text;
    text.precision(6);
    text << value;
    return text.str();
}

// One panel: a frame, the value range on the left, the channels as polylines and a legend.
template <std::size_t N>
void WritePanel(std::ostream& out, int top, const char* heading,
                const std::array<TChannel, N>& channels, const std::vector<TPoseSample>& poses,
                float duration)
{
    float low = 0.0f;
    float high = 0.0f;
    bool first = true;
    for (const TPoseSample& pose : poses)
    {
        for (const TChannel& channel : channels)
        {
            const float value = channel.get(pose);
            if (!std::isfinite(value))
            {
                continue;
            }
            low = first ? value : std::min(low, value);
            high = first ? value : std::max(high, value);
            first = false;
        }
    }
    // A flat channel still gets a band to be drawn in, centred on its value.
    const float pad = high > low ? (high - low) * 0.05f : std::max(1.0f, std::fabs(low) * 0.1f);
    low -= pad;
    high += pad;
    const auto y = [&](float value)
    { return static_cast<float>(top) + kPanelHeight * (high - value) / (high - low); };
    const auto x = [&](std::size_t i)
    {
        return kMarginLeft +
               kPanelWidth * static_cast<double>(i) / static_cast<double>(poses.size() - 1);
    };

    out << "<g>\n<rect x=\"" << kMarginLeft << "\" y=\"" << top << "\" width=\"" << kPanelWidth
        << "\" height=\"" << kPanelHeight << "\" fill=\"#fafafa\" stroke=\"#999\"/>\n";
    out << "<text x=\"" << kMarginLeft << "\" y=\"" << top - 6 << "\" font-weight=\"bold\">"
        << heading << "</text>\n";
    out << "<text x=\"" << kMarginLeft - 6 << "\" y=\"" << top + 12 << "\" text-anchor=\"end\">"
        << Number(high) << "</text>\n";
    out << "<text x=\"" << kMarginLeft - 6 << "\" y=\"" << top + kPanelHeight
        << "\" text-anchor=\"end\">" << Number(low) << "</text>\n";
    out << "<text x=\"" << kMarginLeft << "\" y=\"" << top + kPanelHeight + 14 << "\">0 s</text>\n";
    out << "<text x=\"" << kMarginLeft + kPanelWidth << "\" y=\"" << top + kPanelHeight + 14
        << "\" text-anchor=\"end\">" << Number(duration) << " s</text>\n";
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        out << "<polyline fill=\"none\" stroke=\"" << channels[c].colour
            << "\" stroke-width=\"1.5\" points=\"";
        for (std::size_t i = 0; i < poses.size(); ++i)
        {
            const float value = channels[c].get(poses[i]);
            out << (i > 0 ? " " : "") << Number(x(i)) << ','
                << Number(y(std::isfinite(value) ? value : low));
        }
        out << "\"/>\n";
        const int legendY = top + 14 + static_cast<int>(c) * 16;
        out << "<text x=\"" << kMarginLeft + kPanelWidth + 10 << "\" y=\"" << legendY
            << "\" fill=\"" << channels[c].colour << "\">" << channels[c].name << "</text>\n";
    }
    out << "</g>\n";
}

// `time` wrapped into one loop of `duration` seconds: any finite time, negative ones too, lands
// in [0, duration), so -0.25 on a 2 s loop is 1.75. An animation without a positive duration is
// sampled at 0.
float WrapIntoLoop(float time, float duration)
{
    if (!(duration > 0.0f) || !std::isfinite(duration))
    {
        return 0.0f;
    }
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
    std::optional<float> time;
    // The time in the loop that is sampled, once the animation is loaded.
    float loopTime = 0.0f;
    std::string bone;
    bool boneGiven = false;
    bool json = false;
    std::string plot;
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

void WriteJson(const TOptions& options, const std::string& kind, const TSampledAnimation& animation,
               int frameRate, const std::vector<TTrack>& tracks)
{
    TJsonWriter json(std::cout);
    json.BeginObject();
    json.Key("file").String(options.file);
    json.Key("kind").String(kind);
    json.Key("frameRate").Integer(frameRate);
    json.Key("duration").Number(animation.GetDuration());
    if (!options.plot.empty())
    {
        json.Key("plot").String(options.plot);
    }
    if (options.time)
    {
        json.Key("time").Number(*options.time);
        json.Key("loopTime").Number(options.loopTime);
        json.Key("samples").BeginArray();
        for (const TTrack& track : tracks)
        {
            const TPoseSample pose = animation.Sample(track, options.loopTime);
            json.BeginObject();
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
    std::cout << options.file << ": " << kind << ", " << frameRate << " fps, duration "
              << Number(animation.GetDuration()) << " s; sampled at " << Number(*options.time)
              << " s";
    if (options.loopTime != *options.time)
    {
        std::cout << " (" << Number(options.loopTime) << " s into the loop)";
    }
    std::cout << "\n";
    for (const TTrack& track : tracks)
    {
        const TPoseSample pose = animation.Sample(track, options.loopTime);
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
    ReportFailure(options.file, cause);
    if (options.json)
    {
        WriteErrorDocument("file", options.file, cause);
    }
    return exitCode;
}

int Report(TOptions options, const std::string& kind, const TSampledAnimation& animation,
           int frameRate)
{
    std::vector<TTrack> tracks = animation.GetTracks();
    if (options.boneGiven)
    {
        const auto found = std::find_if(tracks.begin(), tracks.end(),
                                        [&](const TTrack& t) { return t.name == options.bone; });
        if (found == tracks.end())
        {
            std::string names;
            for (const TTrack& track : tracks)
            {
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
        options.loopTime = WrapIntoLoop(*options.time, animation.GetDuration());
    }
    if (!options.plot.empty())
    {
        std::ofstream svg(options.plot, std::ios::binary | std::ios::trunc);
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
        WritePlotSvg(svg, animation, tracks, options.file);
        svg.close();
        if (!svg)
        {
            std::remove(options.plot.c_str());
            ReportFailure(options.plot, "cannot be written");
            if (options.json)
            {
                WriteErrorDocument("file", options.file, options.plot + ": cannot be written");
            }
            return kExitFailure;
        }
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
    if (begin != end && *begin == '+')
    {
        ++begin;
    }
    const auto result = std::from_chars(begin, end, value);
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
    if (!options.time && options.plot.empty())
    {
        return Fail(options, "sample needs --time, --plot or both", kExitUsage);
    }
    if (options.time && !std::isfinite(*options.time))
    {
        return Fail(options, "--time must be a finite number of seconds", kExitUsage);
    }
    try
    {
        CheckInputPath(options.file);
        const TFileLocation location = LocateFile(options.file);
        const Resource::TResourceKind* kind = Resource::TResourceKind::FindKind(location.id);
        if (kind != nullptr && kind->GetKind() == Resource::EResourceKind::GeneralAnimation)
        {
            if (options.boneGiven)
            {
                return Fail(options, "--bone: a general animation has no bones", kExitUsage);
            }
            TSharedPtr<Resource::TGeneralAnimationManager> manager(
                new Resource::TGeneralAnimationManager(location.fileSystem));
            return SampleLoaded(options, *kind, *manager->GetGeneralAnimation(location.id));
        }
        if (kind != nullptr && kind->GetKind() == Resource::EResourceKind::SkeletalAnimation)
        {
            TSharedPtr<Resource::TSkeletalAnimationManager> manager(
                new Resource::TSkeletalAnimationManager(location.fileSystem));
            return SampleLoaded(options, *kind, *manager->GetSkeletalAnimation(location.id));
        }
        return Fail(options,
                    "not an animation: its name ends in none of .gan, .gan.xml, .san, "
                    ".san.xml",
                    kExitFailure);
    }
    catch (const std::exception& e)
    {
        return Fail(options, DescribeFailure(options.file, e), kExitFailure);
    }
}

} // namespace

void WritePlotSvg(std::ostream& out, const TSampledAnimation& animation,
                  const std::vector<TTrack>& tracks, const std::string& title, int steps)
{
    steps = std::max(steps, 1);
    const float duration = animation.GetDuration();
    constexpr int kTitleHeight = 40;
    constexpr int kTrackHeading = 24;
    const int trackHeight = kTrackHeading + 3 * (kPanelHeight + kGap);
    const int width = kMarginLeft + kPanelWidth + kMarginRight;
    const int height = kTitleHeight + static_cast<int>(tracks.size()) * trackHeight;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kMarginLeft << "\" y=\"24\" font-size=\"16\">"
        << System::Xml::EscapeXml(title) << " (" << Number(duration) << " s)</text>\n";
    std::vector<TPoseSample> poses(static_cast<std::size_t>(steps) + 1);
    for (std::size_t t = 0; t < tracks.size(); ++t)
    {
        // The last sample is taken just before the end: sampling wraps the end itself round to
        // the start of the next loop.
        for (int i = 0; i <= steps; ++i)
        {
            const float time = i == steps
                                   ? std::nextafter(duration, 0.0f)
                                   : duration * static_cast<float>(i) / static_cast<float>(steps);
            poses[static_cast<std::size_t>(i)] = animation.Sample(tracks[t], std::max(time, 0.0f));
        }
        const int top = kTitleHeight + static_cast<int>(t) * trackHeight;
        if (tracks[t].bone >= 0)
        {
            out << "<text x=\"10\" y=\"" << top + 16 << "\" font-size=\"14\">bone "
                << tracks[t].bone << ": " << System::Xml::EscapeXml(tracks[t].name) << "</text>\n";
        }
        int panelTop = top + kTrackHeading + 16;
        WritePanel(out, panelTop, "translation", kTranslationChannels, poses, duration);
        panelTop += kPanelHeight + kGap;
        WritePanel(out, panelTop, "rotation", kRotationChannels, poses, duration);
        panelTop += kPanelHeight + kGap;
        WritePanel(out, panelTop, "scale", kScaleChannels, poses, duration);
    }
    out << "</svg>\n";
}

void RegisterSampleCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<TOptions>();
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
                        "Also draw every channel over one loop into this SVG file");
    command->footer("Exit codes: 0 sampled, 1 the file does not load or lacks the bone, "
                    "2 bad usage.");
    command->callback(
        [&exitCode, options, time, timeOption, boneOption]
        {
            options->boneGiven = boneOption->count() > 0;
            if (timeOption->count() > 0)
            {
                options->time = ParseSeconds(*time);
                if (!options->time)
                {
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
