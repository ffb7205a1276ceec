/*
 * Writes a skeleton as XML text. The text holds a bone list of escaped names and parent indices, a
 * transform block taken from posture entry 0, and a posture block with one translation and one
 * Euler-angle rotation per entry. SafeFileName turns an arbitrary name into a file-name component,
 * or into a fallback when nothing usable remains.
 */
#include <Quarvo/Interchange/GltfImporter.h>

#include "TransformMath.h"

#include <Quarvo/System/Xml/XmlEscape.h>

#include <cstdio>

namespace Quarvo
{
namespace Interchange
{

namespace
{

// Nine significant digits: a float reads back exactly.
std::string Triple(double a, double b, double c)
{
    char text[96];
    // %.9g prints 0.1f as 0.100000001, which parses back to the same float. 96 bytes hold three
    // such numbers with their separators.
    std::snprintf(text, sizeof(text), "%.9g %.9g %.9g", a, b, c);
    return text;
}

void WriteTransform(std::string& xml, const Math::TSrtTransform& transform)
{
    // Only translation and rotation are written, so the transform's scale is dropped. The angles
    // are radians from AnglesOf, in x, y, z order.
    const std::array<double, 3> angles = AnglesOf(transform.rotation);
    xml += "<Translation>" +
           Triple(transform.translation.x, transform.translation.y, transform.translation.z) +
           "</Translation>\n";
    xml += "<Rotation>" + Triple(angles[0], angles[1], angles[2]) + "</Rotation>\n";
}

} // namespace

std::string WriteSkeletonXml(const std::vector<Resource::TSkeleton::TBone>& bones,
                             const std::vector<Math::TSrtTransform>& posture)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<VerUzurovud Version=\"6\">\n<Animations>\n";
    xml += "<Bones Count=\"" + std::to_string(bones.size()) + "\">\n";
    for (const Resource::TSkeleton::TBone& bone : bones)
    {
        // The name is escaped, so quotes or ampersands in it keep the attribute well formed.
        xml += "<Bone Name=\"" + System::Xml::EscapeXml(System::ToNarrow(bone.name)) +
               "\" ParentIndex=\"" + std::to_string(bone.parentIndex) + "\"/>\n";
    }
    xml += "</Bones>\n<Transform>\n";
    // The loader puts the object transform into posture entry 0.
    WriteTransform(xml, posture.empty() ? Math::TSrtTransform() : posture[0]);
    xml += "</Transform>\n<Posture BoneCount=\"" + std::to_string(posture.size()) + "\">\n";
    for (const Math::TSrtTransform& transform : posture)
    {
        xml += "<Bone>\n";
        WriteTransform(xml, transform);
        xml += "</Bone>\n";
    }
    xml += "</Posture>\n</Animations>\n</VerUzurovud>\n";
    return xml;
}

std::string SafeFileName(const std::string& name, const std::string& fallback)
{
    std::string safe;
    for (char c : name)
    {
        // Control characters, DEL and path-reserved characters each become '_'. For example,
        // "a/b:c" becomes "a_b_c".
        const bool bad = static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' ||
                         c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
                         c == '|' || c == 0x7f;
        safe += bad ? '_' : c;
    }
    // The search restarts from the beginning after each replacement, so "a..b" becomes "a_b" and
    // "...." becomes "_.." and then "__".
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find(".."))
    {
        safe.replace(at, 2, "_");
    }
    // Leading and trailing dots and spaces are trimmed. For example, " .x. " becomes "x".
    while (!safe.empty() && (safe.front() == '.' || safe.front() == ' '))
    {
        safe.erase(safe.begin());
    }
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
    {
        safe.pop_back();
    }
    if (safe.size() > 100)
    {
        safe.resize(100);
    }
    // A name of only dots or spaces, such as ".", trims to empty and yields the fallback.
    return safe.empty() ? fallback : safe;
}

} // namespace Interchange
} // namespace Quarvo
