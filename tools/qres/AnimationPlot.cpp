/*
 * Writes an SVG plot of an animation's tracks: each track gets three panels (translation,
 * rotation, scale) with one curve per channel, sampled at the Instants, which are even steps over
 * the loop merged with every key time. WritePlotSvg first samples everything into panels and
 * measures the estimated widths of tick labels and headings to fix the left margin and picture
 * width, then places the tag and time markers in rows, then writes the picture through
 * TPlotWriter, which maps time to x and draws grid, ticks, curves, key dots and legend. Rotation
 * is plotted as a quaternion with its sign kept continuous, or as Euler angles unwrapped against
 * the previous sample.
 */
#include "AnimationPlot.h"

#include "AxisTicks.h"

#include <Quarvo/System/StringConversion.h>
#include <Quarvo/System/Xml/XmlEscape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Quarvo
{
namespace Qres
{

namespace
{

using System::Xml::EscapeXml;

constexpr int kFontSize = 12;
constexpr int kTitleSize = 16;
constexpr int kHeadingSize = 14;
// Widths of text are estimated at this many ems a character: a little more than sans-serif
// digits and letters take, so that estimated room is enough room.
constexpr double kCharWidth = 0.62;
// The plot area of one panel, in pixels.
constexpr int kPanelWidth = 640;
constexpr int kPanelHeight = 150;
// Height of a line of text, used for headings, marker rows and legend rows.
constexpr int kRow = 18;
constexpr int kPad = 16;
constexpr double kPi = 3.14159265358979323846;

const char* const kTagColour = "#8e44ad";
const char* const kTimeColour = "#e67e00";

struct TChannelStyle
{
    const char* name;
    const char* colour;
    // Dash pattern, so that overlapping channels stay apart without colour; empty for solid.
    const char* dash;
};

// Styles are taken by channel index, so the four entries cover a quaternion's x, y, z and w; the
// one-channel scale panel uses kScaleStyle.
const TChannelStyle kAxisStyles[] = {
    {"x", "#d62728", ""},
    {"y", "#2ca02c", "7 3"},
    {"z", "#1f77b4", "2 2"},
    {"w", "#555555", "9 3 2 3"},
};
const TChannelStyle kScaleStyle = {"s", "#9467bd", ""};

double TextWidth(const std::string& text, int size)
{
    // For example "bone 1: Spine" at 14 px is estimated at 13 * 0.62 * 14, about 113 px.
    return static_cast<double>(text.size()) * kCharWidth * size;
}

// A coordinate with at most two decimals and no trailing zeros.
std::string Coordinate(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.2f", value);
    std::string text = buffer;
    // Trailing zeros go, and the '.' stops the erasing before any integer zeros: "3.10" becomes
    // "3.1" and "100.00" becomes "100". Values that round to "-0.00" come out as "0".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
    {
        text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string Seconds(double value)
{
    char buffer[32];
    // %g prints up to six significant digits without trailing zeros: 0.05 prints as "0.05".
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

// One instant of the curves: where it is drawn and when the animation is sampled for it.
struct TInstant
{
    // Horizontal position in seconds.
    double plotTime;
    // The time passed to Sample, kept just below the duration at the loop's end.
    float sampleTime;
    // True where a key lies at this time, to mark it on the curves.
    bool key;
};

// Even steps over the loop and every key time, in order. The loop's end is sampled just before
// it, since sampling wraps the end itself round to the start.
std::vector<TInstant> Instants(float duration, int frameRate, int steps)
{
    std::vector<TInstant> instants;
    // The negated test also catches a NaN duration.
    if (!(duration > 0.0f))
    {
        // No extent: the one pose, drawn across the axis.
        return {{0.0, 0.0f, true}, {1.0, 0.0f, false}};
    }
    // steps + 1 times including both ends: 4 steps over 2 s give 0, 0.5, 1, 1.5 and 2.
    for (int i = 0; i <= steps; ++i)
    {
        instants.push_back({duration * static_cast<double>(i) / steps, 0.0f, false});
    }
    if (frameRate > 0)
    {
        // One key per frame plus the end: 0.2 s at 10 fps gives 3 keys at 0, 0.1 and 0.2 s; min
        // keeps the last one from passing the duration through rounding.
        const auto keys =
            static_cast<long long>(std::llround(duration * static_cast<float>(frameRate))) + 1;
        for (long long k = 0; k < keys; ++k)
        {
            const double time = std::min<double>(static_cast<double>(k) / frameRate, duration);
            instants.push_back({time, 0.0f, true});
        }
    }
    // The sort is stable, so at an identical time the even step, added first, stays ahead of the
    // key.
    std::stable_sort(instants.begin(), instants.end(),
                     [](const TInstant& a, const TInstant& b) { return a.plotTime < b.plotTime; });
    // A key replaces the even step at the same time.
    std::vector<TInstant> merged;
    for (const TInstant& instant : instants)
    {
        // Within 1e-7 s the times count as the same, since duration * i / steps and k / frameRate
        // can differ by rounding; the first one's time is kept and the key flag carried over.
        if (!merged.empty() && std::fabs(merged.back().plotTime - instant.plotTime) < 1e-7)
        {
            merged.back().key = merged.back().key || instant.key;
            continue;
        }
        merged.push_back(instant);
    }
    for (TInstant& instant : merged)
    {
        const auto time = static_cast<float>(instant.plotTime);
        // The comparison is made after conversion to float, so a time that only rounds up to the
        // duration is moved below it too.
        instant.sampleTime = time >= duration ? std::nextafter(duration, 0.0f) : time;
    }
    return merged;
}

// The angles (a, b, c) of `rotation` = Rz(c) Ry(b) Rx(a) in degrees, b in [-90, 90]. In gimbal
// lock (b = +-90 degrees), where only a - c or a + c is determined, a is `lockedX`.
Math::Vec3 EulerDegreesNear(const Math::Quaternion& rotation, float lockedX)
{
    // Normalizing first makes the entries below a true rotation matrix, even for a quaternion that
    // is not of unit length.
    const Math::Quaternion q = Math::Normalize(rotation);
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // Entries of the rotation matrix; for Rz Ry Rx, r20 = -sin b, r21 / r22 give a, and r10 / r00
    // give c while cos b is not 0.
    const double r00 = 1 - 2 * (y * y + z * z);
    const double r01 = 2 * (x * y - z * w);
    const double r10 = 2 * (x * y + z * w);
    const double r11 = 1 - 2 * (x * x + z * z);
    const double r20 = 2 * (x * z - y * w);
    const double r21 = 2 * (y * z + x * w);
    const double r22 = 1 - 2 * (x * x + y * y);
    const double radians = kPi / 180.0;
    // Clamping keeps rounding just past plus or minus 1 from making asin return NaN.
    const double b = std::asin(std::clamp(-r20, -1.0, 1.0));
    double a = lockedX * radians;
    double c = 0.0;
    // Away from gimbal lock all three angles are determined; within 1e-6 of it, a keeps lockedX
    // and c absorbs the rest.
    if (std::fabs(r20) < 1.0 - 1e-6)
    {
        a = std::atan2(r21, r22);
        c = std::atan2(r10, r00);
    }
    else if (r20 < 0.0)
    {
        c = a - std::atan2(r01, r11); // b = 90 degrees: the rotation fixes a - c
    }
    else
    {
        c = std::atan2(-r01, r11) - a; // b = -90 degrees: the rotation fixes a + c
    }
    return Math::Vec3(static_cast<float>(a / radians), static_cast<float>(b / radians),
                      static_cast<float>(c / radians));
}

// Of the two Euler triples of `rotation`, (a, b, c) and (a + 180, 180 - b, c + 180), each angle
// moved by whole turns, the one nearest to `previous`: curves then pass smoothly through
// b = +-90 degrees and +-180 degrees, as an animator's Euler filter makes them.
Math::Vec3 EulerDegreesAfter(const Math::Quaternion& rotation, const Math::Vec3& previous)
{
    // Passing previous.x keeps the first angle continuous through gimbal lock.
    const Math::Vec3 principal = EulerDegreesNear(rotation, previous.x);
    const Math::Vec3 flipped(principal.x + 180.0f, 180.0f - principal.y, principal.z + 180.0f);
    const auto nearest = [](float angle, float before)
    { return angle + 360.0f * std::round((before - angle) / 360.0f); };
    Math::Vec3 best;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const Math::Vec3& candidate : {principal, flipped})
    {
        const Math::Vec3 moved(nearest(candidate.x, previous.x), nearest(candidate.y, previous.y),
                               nearest(candidate.z, previous.z));
        // Distance is the sum of the three angle changes; on a tie the principal triple stays,
        // since only a smaller distance replaces it.
        const float distance = std::fabs(moved.x - previous.x) + std::fabs(moved.y - previous.y) +
                               std::fabs(moved.z - previous.z);
        if (distance < bestDistance)
        {
            best = moved;
            bestDistance = distance;
        }
    }
    return best;
}

struct TSeries
{
    TChannelStyle style;
    std::string id;
    std::vector<double> values;
};

struct TPanel
{
    std::string heading;
    std::vector<TSeries> series;
    TAxisTicks ticks;
};

TAxisTicks ValueTicks(const std::vector<TSeries>& series)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const TSeries& s : series)
    {
        for (const double value : s.values)
        {
            if (std::isfinite(value))
            {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    // With no finite value, low is still infinity and high minus infinity, so the range falls back
    // to 0 to 0.
    if (!(low <= high))
    {
        low = high = 0.0;
    }
    return TicksAround(low, high, 5);
}

TPanel MakePanel(const std::string& heading, const std::string& prefix,
                 const std::vector<std::vector<double>>& channels, const TChannelStyle* styles)
{
    TPanel panel;
    panel.heading = heading;
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        // The id, such as "translation.x", becomes the curve's data-channel attribute; styles
        // needs an entry for each channel.
        panel.series.push_back({styles[c], prefix + "." + styles[c].name, channels[c]});
    }
    panel.ticks = ValueTicks(panel.series);
    return panel;
}

std::vector<TPanel> MakePanels(const TSampledAnimation& animation, const TTrack& track,
                               const std::vector<TInstant>& instants, bool euler)
{
    // A quaternion needs four channels; Euler angles need three.
    std::vector<std::vector<double>> translation(3), rotation(euler ? 3 : 4), scale(1);
    Math::Quaternion previous;
    Math::Vec3 previousAngles;
    for (std::size_t i = 0; i < instants.size(); ++i)
    {
        const TPoseSample pose = animation.Sample(track, instants[i].sampleTime);
        translation[0].push_back(pose.translation.x);
        translation[1].push_back(pose.translation.y);
        translation[2].push_back(pose.translation.z);
        scale[0].push_back(pose.scale);
        // q and -q are the same rotation: keep each on its predecessor's side.
        Math::Quaternion q = pose.rotation;
        // q and -q are the same rotation; when the dot product with the previous one is negative,
        // flipping q stops a curve from jumping, say from w = 1 to w = -1. previous keeps the
        // flipped value.
        if (i > 0 && Math::Dot(previous, q) < 0.0f)
        {
            q = -q;
        }
        previous = q;
        if (euler)
        {
            const Math::Vec3 angles =
                i > 0 ? EulerDegreesAfter(q, previousAngles) : EulerDegrees(q);
            previousAngles = angles;
            rotation[0].push_back(angles.x);
            rotation[1].push_back(angles.y);
            rotation[2].push_back(angles.z);
        }
        else
        {
            rotation[0].push_back(q.x);
            rotation[1].push_back(q.y);
            rotation[2].push_back(q.z);
            rotation[3].push_back(q.w);
        }
    }
    // The panel headings depend only on euler, so every track gets the same three headings; the
    // layout in WritePlotSvg makes room for exactly three panels.
    return {
        MakePanel("translation", "translation", translation, kAxisStyles),
        MakePanel(euler ? "rotation: Euler angles in degrees (R = Rz Ry Rx)"
                        : "rotation: quaternion (sign kept continuous)",
                  "rotation", rotation, kAxisStyles),
        MakePanel("scale", "scale", scale, &kScaleStyle),
    };
}

// A label above the first panel of a track, at a time: a tag's name or the time marker.
struct TMarker
{
    double time;
    std::string text;
    const char* colour;
    const char* cssClass;
    const char* dash;
    // Placed by the layout:
    int row = 0;
    bool anchorEnd = false;
};

class TPlotWriter
{
public:
    // The writer keeps a reference to out, which must outlive it; timeSpan must not be 0, since X
    // divides by it.
    TPlotWriter(std::ostream& out, double timeSpan, int left)
        : m_Out(out), m_TimeSpan(timeSpan), m_Left(left)
    {
    }

    // For a left edge of 60 and a span of 0.2 s, time 0.1 maps to 60 + 640 * 0.5 = 380.
    double X(double time) const { return m_Left + kPanelWidth * time / m_TimeSpan; }

    void Text(double x, double y, const std::string& text, const char* extra = "")
    {
        // The text is escaped, while extra is written as given, so it must already be valid
        // attribute markup.
        m_Out << "<text x=\"" << Coordinate(x) << "\" y=\"" << Coordinate(y) << "\"" << extra << ">"
              << EscapeXml(text) << "</text>\n";
    }

    void Line(double x1, double y1, double x2, double y2, const std::string& attributes)
    {
        m_Out << "<line x1=\"" << Coordinate(x1) << "\" y1=\"" << Coordinate(y1) << "\" x2=\""
              << Coordinate(x2) << "\" y2=\"" << Coordinate(y2) << "\" " << attributes << "/>\n";
    }

    // Draws `panel` with its plot area at `top` and its heading's baseline at `headingY`.
    void Panel(const TPanel& panel, int top, int headingY, const std::vector<TInstant>& instants,
               const TAxisTicks& timeTicks, const std::vector<TMarker>& markers)
    {
        // The first tick maps to the panel's bottom and the last to its top, so the ticks must not
        // be empty and the first and last must differ.
        const double first = panel.ticks.values.front();
        const double last = panel.ticks.values.back();
        const auto y = [&](double value)
        {
            if (!std::isfinite(value))
            {
                // A non-finite value is drawn at the bottom tick, so every coordinate stays
                // finite.
                value = first;
            }
            return top + kPanelHeight * (last - value) / (last - first);
        };
        const int right = m_Left + kPanelWidth;
        const int bottom = top + kPanelHeight;
        // Later drawing covers earlier: background, grid, zero line, frame, marker lines, curves,
        // key dots, then the legend.
        m_Out << "<g class=\"panel\">\n";
        Text(m_Left, headingY, panel.heading, " font-weight=\"bold\"");
        m_Out << "<rect x=\"" << m_Left << "\" y=\"" << top << "\" width=\"" << kPanelWidth
              << "\" height=\"" << kPanelHeight << "\" fill=\"white\"/>\n";
        for (const double value : panel.ticks.values)
        {
            Line(m_Left, y(value), right, y(value), "class=\"grid\" stroke=\"#e4e4e4\"");
            Text(m_Left - 6, y(value) + 4, panel.ticks.Label(value), " text-anchor=\"end\"");
        }
        for (const double time : timeTicks.values)
        {
            Line(X(time), top, X(time), bottom, "class=\"grid\" stroke=\"#e4e4e4\"");
            Text(X(time), bottom + 14, timeTicks.Label(time), " text-anchor=\"middle\"");
        }
        // The zero line appears only when the range runs from below 0 to above 0.
        if (first < 0.0 && last > 0.0)
        {
            Line(m_Left, y(0.0), right, y(0.0), "class=\"zero\" stroke=\"#777\"");
        }
        // The frame is drawn after the grid, so it covers the ends of the grid lines.
        m_Out << "<rect x=\"" << m_Left << "\" y=\"" << top << "\" width=\"" << kPanelWidth
              << "\" height=\"" << kPanelHeight << "\" fill=\"none\" stroke=\"#888\"/>\n";
        for (const TMarker& marker : markers)
        {
            Line(
                X(marker.time), top, X(marker.time), bottom,
                std::string("class=\"") + marker.cssClass + "\" stroke=\"" + marker.colour +
                    "\" stroke-width=\"1.2\"" +
                    (*marker.dash ? std::string(" stroke-dasharray=\"") + marker.dash + "\"" : ""));
        }
        for (const TSeries& series : panel.series)
        {
            m_Out << "<polyline class=\"channel\" data-channel=\"" << series.id
                  << "\" fill=\"none\" stroke=\"" << series.style.colour
                  << "\" stroke-width=\"1.5\"";
            if (*series.style.dash)
            {
                m_Out << " stroke-dasharray=\"" << series.style.dash << "\"";
            }
            m_Out << " points=\"";
            for (std::size_t i = 0; i < instants.size(); ++i)
            {
                // One "x,y" pair per instant, blank-separated; series.values holds one value per
                // instant in the same order.
                m_Out << (i > 0 ? " " : "") << Coordinate(X(instants[i].plotTime)) << ','
                      << Coordinate(y(series.values[i]));
            }
            m_Out << "\"/>\n";
        }
        Keys(panel, instants, y, bottom);
        Legend(panel, top);
        m_Out << "</g>\n";
    }

private:
    template <typename TY>
    void Keys(const TPanel& panel, const std::vector<TInstant>& instants, const TY& y, int bottom)
    {
        std::vector<std::size_t> keys;
        for (std::size_t i = 0; i < instants.size(); ++i)
        {
            if (instants[i].key)
            {
                keys.push_back(i);
            }
        }
        // Spacing is measured in pixels between the first two keys; with fewer than two keys it is
        // taken as huge, so dots are drawn. At 30 fps over 10 s, 640 / 300 gives about 2.1 px, so
        // ticks replace dots.
        const double spacing =
            keys.size() > 1 ? X(instants[keys[1]].plotTime) - X(instants[keys[0]].plotTime) : 1e9;
        if (spacing < 5.0)
        {
            // Too dense for dots on every curve: a tick on the time axis per key.
            for (const std::size_t i : keys)
            {
                Line(X(instants[i].plotTime), bottom - 4, X(instants[i].plotTime), bottom,
                     "class=\"key\" stroke=\"#333\"");
            }
            return;
        }
        for (const TSeries& series : panel.series)
        {
            for (const std::size_t i : keys)
            {
                m_Out << "<circle class=\"key\" cx=\"" << Coordinate(X(instants[i].plotTime))
                      << "\" cy=\"" << Coordinate(y(series.values[i])) << "\" r=\"2.5\" fill=\""
                      << series.style.colour << "\" stroke=\"white\" stroke-width=\"0.8\"/>\n";
            }
        }
    }

    void Legend(const TPanel& panel, int top)
    {
        // The legend sits 12 px right of the plot area, one row per channel, kRow apart.
        const int x = m_Left + kPanelWidth + 12;
        for (std::size_t c = 0; c < panel.series.size(); ++c)
        {
            const TChannelStyle& style = panel.series[c].style;
            const int rowY = top + 12 + static_cast<int>(c) * kRow;
            Line(x, rowY - 4, x + 26, rowY - 4,
                 std::string("stroke=\"") + style.colour + "\" stroke-width=\"1.5\"" +
                     (*style.dash ? std::string(" stroke-dasharray=\"") + style.dash + "\"" : ""));
            // The name follows the 26 px line sample after a 6 px gap.
            Text(x + 32, rowY, style.name, (std::string(" fill=\"") + style.colour + "\"").c_str());
        }
    }

    std::ostream& m_Out;
    double m_TimeSpan;
    int m_Left;
};

// Puts each marker's label into the first row where it touches no other label: to the right of
// its line, or to the left where it would pass the picture's right edge and fits there; the
// picture is widened for a label that fits on neither side. Returns the rows used.
int PlaceMarkers(std::vector<TMarker>& markers, const TPlotWriter& writer, double& pictureWidth)
{
    // For each row, the horizontal spans its labels already take.
    std::vector<std::vector<std::pair<double, double>>> rows;
    for (TMarker& marker : markers)
    {
        const double x = writer.X(marker.time);
        const double width = TextWidth(marker.text, kFontSize);
        // Anchoring at the end places the label left of its line: only when it would pass the
        // right edge (4 px margin) and fits past the left edge.
        marker.anchorEnd = x + 3 + width > pictureWidth - 4 && x - 3 - width >= 4;
        const double from = marker.anchorEnd ? x - 3 - width : x + 3;
        const double to = from + width;
        // A label that fits on neither side widens the picture, and later markers see the new
        // width.
        pictureWidth = std::max(pictureWidth, to + 4);
        std::size_t row = 0;
        for (; row < rows.size(); ++row)
        {
            // Labels clash when closer than 8 px: with [100, 150] taken, a label from 155 clashes,
            // since 155 < 158.
            const bool free =
                std::none_of(rows[row].begin(), rows[row].end(),
                             [&](const std::pair<double, double>& taken)
                             { return from < taken.second + 8 && taken.first < to + 8; });
            if (free)
            {
                break;
            }
        }
        if (row == rows.size())
        {
            rows.emplace_back();
        }
        rows[row].push_back({from, to});
        marker.row = static_cast<int>(row);
    }
    return static_cast<int>(rows.size());
}

} // namespace

Math::Vec3 EulerDegrees(const Math::Quaternion& rotation)
{
    // In gimbal lock, a is taken as 0.
    return EulerDegreesNear(rotation, 0.0f);
}

void WritePlotSvg(std::ostream& out, const TSampledAnimation& animation,
                  const std::vector<TTrack>& tracks, const std::string& title,
                  const TPlotOptions& options)
{
    const float duration = animation.GetDuration();
    const int frameRate = animation.GetFrameRate();
    const std::vector<TInstant> instants =
        Instants(duration, frameRate, std::max(options.steps, 1));
    // With no extent the curves run across a span of 1, matching the instants at 0 and 1.
    const double timeSpan = duration > 0.0f ? duration : 1.0;
    const TAxisTicks timeTicks = TicksWithin(0.0, timeSpan, 9);

    std::vector<std::vector<TPanel>> panels;
    double labelWidth = 0.0;
    for (const TTrack& track : tracks)
    {
        // All panels are built before anything is written, since the margins depend on every tick
        // label.
        panels.push_back(MakePanels(animation, track, instants, options.euler));
        for (const TPanel& panel : panels.back())
        {
            for (const double value : panel.ticks.values)
            {
                labelWidth = std::max(labelWidth, TextWidth(panel.ticks.Label(value), kFontSize));
            }
        }
    }
    // Tick labels are right-aligned 6 px left of the plot, so the margin is the pad, the widest
    // label and 8 px.
    const int left = kPad + static_cast<int>(std::ceil(labelWidth)) + 8;
    // The legend names are single letters, so one character's width is room enough.
    const int legendWidth = 12 + 32 + static_cast<int>(std::ceil(TextWidth("x", kFontSize))) + kPad;

    std::vector<TMarker> markers;
    for (const auto& [name, times] : animation.GetTags())
    {
        for (const float time : times)
        {
            // Tags outside the plotted span are left out.
            if (time >= 0.0f && time <= timeSpan)
            {
                markers.push_back({time, System::ToNarrow(name), kTagColour, "tag", "5 3"});
            }
        }
    }
    if (options.time)
    {
        double at = 0.0;
        if (duration > 0.0f)
        {
            // fmod keeps the sign of the time, so a negative remainder is moved up by one loop:
            // -0.05 in a 0.3 s loop gives 0.25. The label keeps the requested time.
            at = std::fmod(static_cast<double>(*options.time), static_cast<double>(duration));
            at += at < 0.0 ? duration : 0.0;
        }
        markers.push_back(
            {at, "t = " + Seconds(*options.time) + " s", kTimeColour, "time-marker", ""});
    }
    // Sorted by time, markers fill their rows from left to right; std::sort leaves the order of
    // equal times unspecified.
    std::sort(markers.begin(), markers.end(),
              [](const TMarker& a, const TMarker& b) { return a.time < b.time; });

    const long long keyCount = std::count_if(instants.begin(), instants.end(),
                                             [](const TInstant& instant) { return instant.key; });
    // For example "spin: 0.2 s, 10 fps, 3 keys"; the key count is that of the merged instants
    // flagged as keys.
    const std::string heading = title + ": " + Seconds(duration) + " s, " +
                                std::to_string(frameRate) + " fps, " + std::to_string(keyCount) +
                                (keyCount == 1 ? " key" : " keys");
    double width = left + kPanelWidth + legendWidth;
    width = std::max(width, kPad + TextWidth(heading, kTitleSize) + kPad);
    for (std::size_t t = 0; t < tracks.size(); ++t)
    {
        if (tracks[t].bone >= 0)
        {
            const std::string name =
                "bone " + std::to_string(tracks[t].bone) + ": " + tracks[t].name;
            width = std::max(width, kPad + TextWidth(name, kHeadingSize) + kPad);
        }
    }
    // The first track's headings stand for all of them, since every track has the same three.
    for (const TPanel& panel : panels.empty() ? std::vector<TPanel>() : panels.front())
    {
        width = std::max(width, left + TextWidth(panel.heading, kFontSize) + kPad);
    }
    TPlotWriter writer(out, timeSpan, left);
    // Placing markers may widen the picture, so it runs before the size is written.
    const int markerRows = PlaceMarkers(markers, writer, width);

    constexpr int kTitleHeight = 40;
    // A row for the bone's name; a general animation's one track has none.
    const int boneRow = !tracks.empty() && tracks.front().bone >= 0 ? kRow : 0;
    // Bone row, heading row and 8, marker rows and 4, three panels of 150 + 20 + 18, and a row for
    // "time (s)": a bone track without markers takes 18 + 18 + 8 + 4 + 564 + 18 = 630.
    const int trackHeight =
        boneRow + kRow + 8 + markerRows * kRow + 4 + 3 * (kPanelHeight + 20 + kRow) + kRow;
    const int height = kTitleHeight + static_cast<int>(tracks.size()) * trackHeight + kPad;
    const int pictureWidth = static_cast<int>(std::ceil(width));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << pictureWidth << "\" height=\""
        << height << "\" viewBox=\"0 0 " << pictureWidth << ' ' << height
        << "\" font-family=\"sans-serif\" font-size=\"" << kFontSize << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#f7f7f7\"/>\n";
    // The literal 16 matches kTitleSize, used above to estimate the heading's width.
    writer.Text(kPad, 26, heading, " font-size=\"16\" font-weight=\"bold\"");

    for (std::size_t t = 0; t < tracks.size(); ++t)
    {
        int y = kTitleHeight + static_cast<int>(t) * trackHeight;
        out << "<g class=\"track\">\n";
        if (tracks[t].bone >= 0)
        {
            writer.Text(kPad, y + 14,
                        "bone " + std::to_string(tracks[t].bone) + ": " + tracks[t].name,
                        " font-size=\"14\" font-weight=\"bold\"");
        }
        // The first panel's heading, then the marker labels, whose lines go on through every
        // panel of the track.
        const int firstHeadingY = y + boneRow + kRow + 2;
        // Marker labels start 6 px below the first heading's baseline.
        const int markerTop = firstHeadingY + 6;
        // The first panel starts below the marker rows.
        y = markerTop + markerRows * kRow + 4;
        for (std::size_t p = 0; p < panels[t].size(); ++p)
        {
            if (p == 0)
            {
                for (const TMarker& marker : markers)
                {
                    const double x = writer.X(marker.time);
                    const double labelY = markerTop + marker.row * kRow + 13;
                    // The marker line runs from just above its label down to the first panel;
                    // Panel continues it through each panel.
                    writer.Line(x, labelY - 10, x, y,
                                std::string("stroke=\"") + marker.colour +
                                    "\" stroke-opacity=\"0.6\"");
                    writer.Text(marker.anchorEnd ? x - 3 : x + 3, labelY, marker.text,
                                (std::string(" fill=\"") + marker.colour + "\"" +
                                 (marker.anchorEnd ? " text-anchor=\"end\"" : ""))
                                    .c_str());
                }
            }
            // Later panels put their heading 7 px above the plot area, inside the 20 + 18 px gap
            // below the previous panel.
            writer.Panel(panels[t][p], y, p == 0 ? firstHeadingY : y - 7, instants, timeTicks,
                         markers);
            y += kPanelHeight + 20 + kRow;
        }
        // After the loop y lies a panel step below the last panel, so this puts "time (s)" in its
        // last row, right-aligned with the plot's right edge.
        writer.Text(left + kPanelWidth, y - kRow + 10, "time (s)", " text-anchor=\"end\"");
        out << "</g>\n";
    }
    out << "</svg>\n";
}

} // namespace Qres
} // namespace Quarvo
