#include "GltfDocument.h"

#include "MemoryAdvice.h"

#include <Quarvo/Interchange/GltfImporter.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace Quarvo
{
namespace Interchange
{

namespace
{

namespace fs = std::filesystem;

std::uint32_t ReadU32(const char* bytes, std::uint64_t offset)
{
    // Little-endian regardless of host order; each caller has checked that the four bytes lie
    // inside the data.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
}

std::string PercentDecoded(const std::string& uri)
{
    std::string decoded;
    for (std::size_t i = 0; i < uri.size(); ++i)
    {
        // A '%' followed by two hex digits becomes the byte they spell, so "a%2Fb" becomes "a/b";
        // a '%' without two digits after it is kept as it is.
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(uri[i + 1]) != 0 &&
            std::isxdigit(uri[i + 2]) != 0)
        {
            decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
        {
            decoded += uri[i];
        }
    }
    return decoded;
}

// A relative path below the asset's directory: no scheme, no root, no "..".
bool IsInsideDirectory(const std::string& uri)
{
    // Refuses rooted paths, and through any ':' also schemes and drive letters such as "C:".
    if (uri.empty() || uri[0] == '/' || uri[0] == '\\' || uri.find(':') != std::string::npos)
    {
        return false;
    }
    std::size_t start = 0;
    while (start <= uri.size())
    {
        // Splits at both '/' and '\\'; the last segment ends at the string's end, after which
        // start passes the size and the loop stops.
        std::size_t end = uri.find_first_of("/\\", start);
        if (end == std::string::npos)
        {
            end = uri.size();
        }
        // Only a whole ".." segment counts: "a/../b" is refused, while "a..b" and "..." pass.
        if (uri.compare(start, end - start, "..") == 0 && end - start == 2)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The files that tinygltf may read: the buffers checked by CheckUris, nothing else (images are
// never read).
struct TFileAccess
{
    // Paths as Normal gives them, so that spellings such as "dir/./a.bin" and "dir/a.bin" match.
    std::set<std::string> allowed;
};

std::string Normal(const std::string& path)
{
    // Purely lexical: the file system is not consulted, so symbolic links are not resolved.
    return fs::path(path).lexically_normal().string();
}

bool FileExists(const std::string& path, void* user)
{
    const auto* access = static_cast<const TFileAccess*>(user);
    std::error_code error;
    // tinygltf sees a file only when CheckUris allowed its path and it is a regular file.
    return access->allowed.count(Normal(path)) != 0 && fs::is_regular_file(path, error);
}

std::string ExpandFilePath(const std::string& path, void*)
{
    // Paths pass unchanged, so the names tinygltf asks for are the ones compared with the allowed
    // set.
    return path;
}

bool ReadWholeFile(std::vector<unsigned char>* out, std::string* error, const std::string& path,
                   void* user)
{
    const auto* access = static_cast<const TFileAccess*>(user);
    if (access->allowed.count(Normal(path)) == 0)
    {
        *error += "not read: " + path + "\n";
        return false;
    }
    std::error_code code;
    const std::uintmax_t size = fs::file_size(path, code);
    // Each external buffer is held to the same size limit as the asset itself.
    if (code || size > TGltfImporter::MaxInputSize)
    {
        *error += code ? path + ": " + code.message() + "\n" : path + ": larger than 1 GiB\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out->resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(size));
    if (!in)
    {
        *error += path + ": cannot be read\n";
        return false;
    }
    return true;
}

bool WriteWholeFile(std::string* error, const std::string&, const std::vector<unsigned char>&,
                    void*)
{
    *error += "the importer writes no files\n";
    // Always fails: nothing is written while loading.
    return false;
}

bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*)
{
    // Reports success and leaves the image untouched, so no image data is decoded here.
    return true;
}

std::string TypeName(int type)
{
    switch (type)
    {
    case TINYGLTF_TYPE_SCALAR:
        return "SCALAR";
    case TINYGLTF_TYPE_VEC2:
        return "VEC2";
    case TINYGLTF_TYPE_VEC3:
        return "VEC3";
    case TINYGLTF_TYPE_VEC4:
        return "VEC4";
    case TINYGLTF_TYPE_MAT4:
        return "MAT4";
    default:
        return "type " + std::to_string(type);
    }
}

// Whether no float has the exponent of infinities and NaNs. Blocks of a fixed length, which
// compilers vectorise, then the rest one by one.
bool AllFinite(const float* values, std::size_t count)
{
    constexpr std::size_t kBlock = 64;
    constexpr std::uint32_t kExponent = 0x7F800000u;
    // Added to a float's exponent bits, carries into the top bit exactly when they are all set.
    constexpr std::uint32_t kCarry = 0x00800000u;
    std::uint32_t infinite = 0;
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock)
    {
        for (std::size_t k = 0; k < kBlock; ++k)
        {
            std::uint32_t bits = 0;
            std::memcpy(&bits, values + i + k, sizeof(bits));
            // Masks the 8 exponent bits; adding kCarry reaches the top bit only for an all-ones
            // exponent: 1.0f (0x3F800000) gives 0x40000000, infinity (0x7F800000) gives
            // 0x80000000. ORing every result leaves the top bit set when any value was infinite or
            // NaN.
            infinite |= (bits & kExponent) + kCarry;
        }
    }
    for (; i < count; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, values + i, sizeof(bits));
        infinite |= (bits & kExponent) + kCarry;
    }
    return (infinite & 0x80000000u) == 0;
}

TFloats Owned(std::vector<float> values)
{
    TFloats floats;
    // The vector belongs to the shared pointer stored in the result, and moving that pointer
    // leaves the vector's storage in place, so data stays valid while floats.copy holds it.
    auto copy = std::make_shared<const std::vector<float>>(std::move(values));
    floats.data = copy->data();
    floats.size = copy->size();
    floats.copy = std::move(copy);
    return floats;
}

std::string Trimmed(std::string text)
{
    // Drops the trailing newlines and spaces that error texts such as those above end with.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    {
        text.pop_back();
    }
    return text;
}

} // namespace

TGltfDocument::TGltfDocument(const std::string& path) : m_Path(path)
{
    std::error_code code;
    // The size is taken before reading, so a file over the limit fails before anything is
    // allocated.
    const std::uintmax_t size = fs::file_size(path, code);
    if (code)
    {
        throw TInterchangeError(path + ": cannot be read (" + code.message() + ")");
    }
    if (size > TGltfImporter::MaxInputSize)
    {
        throw TInterchangeError(path + ": larger than 1 GiB");
    }
    const auto total = static_cast<std::size_t>(size);
    m_Bytes.reset(new char[total]);
    AdviseHugePages(m_Bytes.get(), total);
    // Read a block at a time, each looked over for infinities and NaNs while it is in the cache.
    std::ifstream in(path, std::ios::binary);
    // One flag per kScanBlock bytes, the last block possibly shorter; an empty file gives no
    // flags, and AllFiniteInPlace then scans in full.
    m_Suspect.reserve(total / kScanBlock + 1);
    for (std::size_t done = 0; done < total; done += kScanBlock)
    {
        const std::size_t block = std::min(kScanBlock, total - done);
        in.read(m_Bytes.get() + done, static_cast<std::streamsize>(block));
        if (!in)
        {
            throw TInterchangeError(path + ": cannot be read");
        }
        m_Suspect.push_back(
            !AllFinite(reinterpret_cast<const float*>(m_Bytes.get() + done), block / 4) ? 1 : 0);
    }
    // Relative buffer URIs are resolved against this absolute directory, which CheckUris in Load
    // needs.
    m_Directory = fs::absolute(path).parent_path().string();
    Load(m_Bytes.get(), static_cast<std::size_t>(size));
    // CheckGraph walks the model that Load filled, so it must come after it.
    CheckGraph();
}

TGltfDocument::TGltfDocument(const std::string& name, const std::string& bytes) : m_Path(name)
{
    // An asset from memory has no directory, so CheckUris refuses every external file; m_Suspect
    // stays empty, so every in-place read is scanned in full.
    if (bytes.size() > TGltfImporter::MaxInputSize)
    {
        throw TInterchangeError(name + ": larger than 1 GiB");
    }
    m_Bytes.reset(new char[bytes.size()]);
    std::memcpy(m_Bytes.get(), bytes.data(), bytes.size());
    Load(m_Bytes.get(), bytes.size());
    CheckGraph();
}

void TGltfDocument::Fail(const std::string& pointer, const std::string& cause) const
{
    throw TInterchangeError(m_Path + ": " + pointer + ": " + cause);
}

void TGltfDocument::Load(const char* bytes, std::size_t size)
{
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    const char* json = bytes;
    const char* jsonEnd = bytes + size;
    std::uint64_t length = 0;
    std::uint64_t jsonLength = 0;
    if (binary)
    {
        // A 12-byte GLB header plus the JSON chunk's 8-byte header need at least 20 bytes; the
        // version word at offset 4 must be 2.
        if (size < 20 || ReadU32(bytes, 4) != 2)
        {
            throw TInterchangeError(m_Path + ": not a GLB file of version 2");
        }
        length = ReadU32(bytes, 8);
        jsonLength = ReadU32(bytes, 12);
        // The total length at offset 8 may not exceed the bytes held, and the JSON chunk, with its
        // length at 12 and its type at 16, must fit within that total.
        if (length > size || 20 + jsonLength > length || ReadU32(bytes, 16) != 0x4E4F534Au)
        {
            throw TInterchangeError(m_Path + ": the GLB header or its JSON chunk is cut short");
        }
        json = bytes + 20;
        jsonEnd = json + jsonLength;
    }
    nlohmann::json document;
    try
    {
        // The JSON is parsed here, before tinygltf sees the asset, so that buffer URIs are checked
        // before any file is opened.
        document = nlohmann::json::parse(json, jsonEnd);
    }
    catch (const nlohmann::json::exception& e)
    {
        // Besides syntax errors, the parser throws out_of_range for numbers beyond a double.
        throw TInterchangeError(m_Path + ": malformed JSON: " + e.what());
    }
    if (!document.is_object())
    {
        throw TInterchangeError(m_Path + ": the JSON document is not an object");
    }
    TFileAccess access;
    access.allowed = CheckUris(document);
    // An empty result leaves the original bytes for tinygltf; otherwise bytes points into standIn,
    // which stays in scope through the load.
    const std::string standIn =
        binary ? WithBinaryInPlace(document, bytes, length, jsonLength) : std::string();
    if (!standIn.empty())
    {
        bytes = standIn.data();
        size = standIn.size();
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    // Every file access of tinygltf goes through these callbacks with `access`, which must stay
    // alive until the load returns.
    loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &access});
    std::string error;
    std::string warning;
    bool loaded = false;
    try
    {
        loaded = binary ? loader.LoadBinaryFromMemory(&m_Model, &error, &warning,
                                                      reinterpret_cast<const unsigned char*>(bytes),
                                                      static_cast<unsigned int>(size), m_Directory)
                        : loader.LoadASCIIFromString(&m_Model, &error, &warning, bytes,
                                                     static_cast<unsigned int>(size), m_Directory);
    }
    catch (const std::exception& e)
    {
        // tinygltf checks most, not all: a GLB buffer of 0 bytes, for one, ends in an
        // out-of-range exception.
        error = e.what();
    }
    if (!loaded)
    {
        // Forgets the in-place chunk, so BufferData does not serve it after a failed load.
        m_Binary = nullptr;
        throw TInterchangeError(m_Path + ": " +
                                Trimmed(error.empty() ? "not a valid glTF asset" : error));
    }
}

std::string TGltfDocument::WithBinaryInPlace(nlohmann::json& document, const char* bytes,
                                             std::uint64_t length, std::uint64_t jsonLength)
{
    // The binary chunk, as tinygltf would accept it; anything else is left to it to report.
    const std::uint64_t chunk = 20 + jsonLength;
    // The binary chunk's 8-byte header must fit in the declared length; otherwise tinygltf gets
    // the file unchanged.
    if (chunk + 8 > length)
    {
        return {};
    }
    const std::uint64_t binaryLength = ReadU32(bytes, chunk);
    if (ReadU32(bytes, chunk + 4) != 0x004E4942u || binaryLength < 4 || binaryLength % 4 != 0 ||
        chunk + 8 + binaryLength > length)
    {
        return {};
    }
    // Buffer 0 without URI is the chunk. tinygltf reads images from buffer views itself: with
    // images the file goes to it unchanged.
    const auto buffers = document.find("buffers");
    const auto images = document.find("images");
    // Only with a non-empty buffers array and no images, the key missing or an empty array.
    if (buffers == document.end() || !buffers->is_array() || buffers->empty() ||
        (images != document.end() && !(images->is_array() && images->empty())))
    {
        return {};
    }
    nlohmann::json& buffer = (*buffers)[0];
    // Buffer 0 must be the chunk's buffer: no "uri", and an unsigned byteLength that the chunk can
    // hold.
    if (!buffer.is_object() || buffer.contains("uri") || !buffer.contains("byteLength") ||
        !buffer["byteLength"].is_number_unsigned() ||
        buffer["byteLength"].get<std::uint64_t>() > binaryLength)
    {
        return {};
    }
    // Points into the bytes Load was given, which both constructors keep in m_Bytes for the
    // document's lifetime.
    m_Binary = reinterpret_cast<const unsigned char*>(bytes + chunk + 8);
    m_BinarySize = static_cast<std::size_t>(buffer["byteLength"].get<std::uint64_t>());
    // tinygltf now copies only 4 bytes for buffer 0, while BufferData serves the real chunk with
    // the length declared in the asset.
    buffer["byteLength"] = 4;
    std::string json = document.dump();
    // Pads the JSON with spaces to a multiple of 4: a dump of 101 bytes gets 3 spaces.
    json.append((4 - json.size() % 4) % 4, ' ');
    std::string glb;
    const auto put = [&glb](std::uint64_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            glb.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    glb.append("glTF", 4);
    put(2);
    // Total length: 12-byte header, 8-byte JSON chunk header, the JSON, 8-byte binary chunk header
    // and 4 bytes; with 104 bytes of JSON, 136.
    put(12 + 8 + json.size() + 8 + 4);
    put(json.size());
    glb.append("JSON", 4);
    glb.append(json);
    put(4);
    glb.append("BIN\0", 4);
    glb.append(bytes + chunk + 8, 4);
    return glb;
}

const unsigned char* TGltfDocument::BufferData(int index, std::size_t& size) const
{
    // Buffer 0 comes from the GLB chunk in place when WithBinaryInPlace set it up, every other
    // buffer from tinygltf's copy; `index` is not checked here, ReadFloats checks it first.
    if (index == 0 && m_Binary != nullptr)
    {
        size = m_BinarySize;
        return m_Binary;
    }
    const std::vector<unsigned char>& data = m_Model.buffers[index].data;
    size = data.size();
    return data.data();
}

std::set<std::string> TGltfDocument::CheckUris(const nlohmann::json& document) const
{
    // Collects, for each external buffer, its path both as written and percent-decoded, so either
    // spelling that tinygltf asks for is allowed.
    std::set<std::string> readable;
    const auto found = document.find("buffers");
    if (found == document.end() || !found->is_array())
    {
        return readable;
    }
    const nlohmann::json& buffers = *found;
    for (std::size_t i = 0; i < buffers.size(); ++i)
    {
        if (!buffers[i].is_object() || !buffers[i].contains("uri") ||
            !buffers[i]["uri"].is_string())
        {
            continue;
        }
        const std::string uri = buffers[i]["uri"].get<std::string>();
        // A data URI names no file, so it is not checked against the directory.
        if (uri.compare(0, 5, "data:") == 0)
        {
            continue;
        }
        if (m_Directory.empty())
        {
            Fail("/buffers/" + std::to_string(i) + "/uri",
                 "'" + uri + "' is an external file, which an asset in memory cannot name");
        }
        // Both spellings are checked, since an encoded "%2E%2E" only becomes ".." once decoded.
        if (!IsInsideDirectory(uri) || !IsInsideDirectory(PercentDecoded(uri)))
        {
            Fail("/buffers/" + std::to_string(i) + "/uri",
                 "'" + uri + "' is outside the asset's directory");
        }
        readable.insert(Normal(m_Directory + "/" + uri));
        readable.insert(Normal(m_Directory + "/" + PercentDecoded(uri)));
    }
    return readable;
}

void TGltfDocument::CheckGraph()
{
    const std::vector<tinygltf::Node>& nodes = m_Model.nodes;
    const int count = static_cast<int>(nodes.size());
    const auto inRange = [](int index, std::size_t size)
    { return index >= 0 && static_cast<std::size_t>(index) < size; };
    // -1 marks a node without a parent.
    m_Parents.assign(nodes.size(), -1);
    for (int i = 0; i < count; ++i)
    {
        const std::string pointer = "/nodes/" + std::to_string(i);
        for (std::size_t k = 0; k < nodes[i].children.size(); ++k)
        {
            const int child = nodes[i].children[k];
            const std::string at = pointer + "/children/" + std::to_string(k);
            if (!inRange(child, nodes.size()))
            {
                Fail(at, "no node " + std::to_string(child));
            }
            if (child == i)
            {
                Fail(at, "the node is its own child (a cycle)");
            }
            // Refusing a second parent leaves one entry per node in m_Parents, which the cycle
            // walk below relies on.
            if (m_Parents[child] != -1)
            {
                Fail(at, "node " + std::to_string(child) + " has two parents");
            }
            m_Parents[child] = i;
        }
        if (nodes[i].mesh != -1 && !inRange(nodes[i].mesh, m_Model.meshes.size()))
        {
            Fail(pointer + "/mesh", "no mesh " + std::to_string(nodes[i].mesh));
        }
        if (nodes[i].skin != -1 && !inRange(nodes[i].skin, m_Model.skins.size()))
        {
            Fail(pointer + "/skin", "no skin " + std::to_string(nodes[i].skin));
        }
    }
    for (int i = 0; i < count; ++i)
    {
        // With one parent per node, a walk up that takes more than count steps must have revisited
        // a node. Example: node 0 a child of 1 and 1 a child of 0 walks 0, 1, 0, … and fails once
        // steps exceeds 2.
        int walker = i;
        for (int steps = 0; walker != -1; ++steps)
        {
            if (steps > count)
            {
                Fail("/nodes/" + std::to_string(walker) + "/children",
                     "the nodes' children form a cycle");
            }
            walker = m_Parents[walker];
        }
    }
    for (std::size_t s = 0; s < m_Model.scenes.size(); ++s)
    {
        const std::vector<int>& roots = m_Model.scenes[s].nodes;
        for (std::size_t k = 0; k < roots.size(); ++k)
        {
            if (!inRange(roots[k], nodes.size()))
            {
                Fail("/scenes/" + std::to_string(s) + "/nodes/" + std::to_string(k),
                     "no node " + std::to_string(roots[k]));
            }
        }
    }
    for (std::size_t s = 0; s < m_Model.skins.size(); ++s)
    {
        const std::string pointer = "/skins/" + std::to_string(s) + "/joints";
        const std::vector<int>& joints = m_Model.skins[s].joints;
        if (joints.empty())
        {
            Fail(pointer, "a skin without joints");
        }
        std::set<int> seen;
        for (std::size_t k = 0; k < joints.size(); ++k)
        {
            if (!inRange(joints[k], nodes.size()))
            {
                Fail(pointer + "/" + std::to_string(k), "no node " + std::to_string(joints[k]));
            }
            // A repeated joint fails on its second occurrence.
            if (!seen.insert(joints[k]).second)
            {
                Fail(pointer + "/" + std::to_string(k),
                     "node " + std::to_string(joints[k]) + " is a joint twice");
            }
        }
    }
    for (std::size_t a = 0; a < m_Model.animations.size(); ++a)
    {
        const tinygltf::Animation& animation = m_Model.animations[a];
        const std::string pointer = "/animations/" + std::to_string(a);
        for (std::size_t c = 0; c < animation.channels.size(); ++c)
        {
            const tinygltf::AnimationChannel& channel = animation.channels[c];
            const std::string at = pointer + "/channels/" + std::to_string(c);
            if (!inRange(channel.sampler, animation.samplers.size()))
            {
                Fail(at + "/sampler", "no sampler " + std::to_string(channel.sampler));
            }
            // A channel without a target node (-1) is accepted.
            if (channel.target_node != -1 && !inRange(channel.target_node, nodes.size()))
            {
                Fail(at + "/target/node", "no node " + std::to_string(channel.target_node));
            }
            if (channel.target_path != "translation" && channel.target_path != "rotation" &&
                channel.target_path != "scale" && channel.target_path != "weights")
            {
                Fail(at + "/target/path", "unknown path '" + channel.target_path + "'");
            }
        }
        for (std::size_t s = 0; s < animation.samplers.size(); ++s)
        {
            const std::string& interpolation = animation.samplers[s].interpolation;
            if (interpolation != "LINEAR" && interpolation != "STEP" &&
                interpolation != "CUBICSPLINE")
            {
                Fail(pointer + "/samplers/" + std::to_string(s) + "/interpolation",
                     "unknown interpolation '" + interpolation + "'");
            }
        }
    }
}

TFloats TGltfDocument::ReadFloats(int index, int type, const std::string& pointer) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Model.accessors.size())
    {
        Fail(pointer, "no accessor " + std::to_string(index));
    }
    const tinygltf::Accessor& accessor = m_Model.accessors[index];
    const std::string name = "accessor " + std::to_string(index);
    if (accessor.sparse.isSparse)
    {
        Fail(pointer, name + " is sparse, which is not supported");
    }
    if (accessor.type != type)
    {
        Fail(pointer, name + " is " + TypeName(accessor.type) + ", not " + TypeName(type));
    }
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(type));
    int componentSize = 0;
    // Only 4-byte floats and normalised 1- or 2-byte integers get a size; any other type, integers
    // that are not normalised included, keeps 0 and fails below.
    switch (accessor.componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        componentSize = 4;
        break;
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        componentSize = accessor.normalized ? 1 : 0;
        break;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        componentSize = accessor.normalized ? 2 : 0;
        break;
    default:
        break;
    }
    if (componentSize == 0)
    {
        Fail(pointer, name + " holds neither floats nor normalised integers");
    }
    const std::uint64_t count = accessor.count;
    const std::uint64_t elementSize = static_cast<std::uint64_t>(components) * componentSize;
    if (accessor.bufferView < 0)
    {
        // No buffer view: all zeros, as many as a buffer could hold at most.
        if (count * elementSize > TGltfImporter::MaxInputSize)
        {
            Fail(pointer, name + " is too large");
        }
        return Owned(std::vector<float>(static_cast<std::size_t>(count) * components, 0.0f));
    }
    if (static_cast<std::size_t>(accessor.bufferView) >= m_Model.bufferViews.size())
    {
        Fail(pointer, name + " refers to no buffer view " + std::to_string(accessor.bufferView));
    }
    const tinygltf::BufferView& view = m_Model.bufferViews[accessor.bufferView];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= m_Model.buffers.size())
    {
        Fail(pointer,
             name + ": its buffer view refers to no buffer " + std::to_string(view.buffer));
    }
    std::size_t dataSize = 0;
    const unsigned char* data = BufferData(view.buffer, dataSize);
    const std::uint64_t viewOffset = view.byteOffset;
    const std::uint64_t viewLength = view.byteLength;
    // The offset is checked against the size first, so the subtraction on the right cannot wrap.
    if (viewOffset > dataSize || viewLength > dataSize - viewOffset)
    {
        Fail(pointer, name + ": buffer view " + std::to_string(accessor.bufferView) +
                          " runs past the end of buffer " + std::to_string(view.buffer) +
                          " (a missing or short buffer)");
    }
    // A stride of 0 means the elements are packed.
    const std::uint64_t stride = view.byteStride != 0 ? view.byteStride : elementSize;
    if (stride < elementSize)
    {
        Fail(pointer,
             name + ": byte stride " + std::to_string(stride) + " is smaller than an element");
    }
    const std::uint64_t offset = accessor.byteOffset;
    // The last element starts at (count - 1) × stride and needs elementSize bytes: 10 packed VEC3
    // floats (stride 12) need 9 × 12 + 12 = 120 bytes after the accessor's offset. count >
    // viewLength fails first, as each element takes at least one byte.
    if (count > 0 && (count > viewLength || offset > viewLength ||
                      (count - 1) * stride + elementSize > viewLength - offset))
    {
        Fail(pointer,
             name + " runs past the end of buffer view " + std::to_string(accessor.bufferView));
    }
    const unsigned char* base = data + viewOffset + offset;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && stride == elementSize &&
        reinterpret_cast<std::uintptr_t>(base) % alignof(float) == 0)
    {
        // Packed little-endian floats, the host's own layout: read where they are.
        TFloats floats;
        // No copy is made: the floats stay in the document's buffer memory and are valid as long
        // as the document.
        floats.data = reinterpret_cast<const float*>(base);
        floats.size = static_cast<std::size_t>(count) * components;
        if (!AllFiniteInPlace(floats.data, floats.size))
        {
            Fail(pointer, name + " holds a value that is not finite");
        }
        return floats;
    }
#endif
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(count) * components);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const unsigned char* element = base + i * stride;
        for (int c = 0; c < components; ++c)
        {
            const unsigned char* p =
                element + static_cast<std::size_t>(c) * static_cast<std::size_t>(componentSize);
            float value = 0.0f;
            switch (accessor.componentType)
            {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
            {
                const std::uint32_t bits =
                    static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                    static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
                std::memcpy(&value, &bits, sizeof(value));
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_BYTE:
                // -128 / 127 is below -1, so fmax clamps it to -1, while 127 gives exactly 1.
                value =
                    std::fmax(static_cast<float>(static_cast<std::int8_t>(p[0])) / 127.0f, -1.0f);
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                value = static_cast<float>(p[0]) / 255.0f;
                break;
            case TINYGLTF_COMPONENT_TYPE_SHORT:
                // The two bytes are joined low byte first, and the cast to int16 restores the
                // sign.
                value = std::fmax(static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8)) /
                                      32767.0f,
                                  -1.0f);
                break;
            default:
                // Only unsigned shorts reach here, as the size check above admits no other type.
                value = static_cast<float>(p[0] | p[1] << 8) / 65535.0f;
                break;
            }
            // Only float components can fail here; normalised integers always give finite values.
            if (!std::isfinite(value))
            {
                Fail(pointer, name + " holds a value that is not finite");
            }
            values.push_back(value);
        }
    }
    return Owned(std::move(values));
}

bool TGltfDocument::AllFiniteInPlace(const float* values, std::size_t count) const
{
    const auto bytes = reinterpret_cast<std::uintptr_t>(m_Bytes.get());
    const auto begin = reinterpret_cast<std::uintptr_t>(values);
    const std::uintptr_t end = begin + count * sizeof(float);
    // Falls back to a full scan when no flags exist or the range is not wholly inside the scanned
    // bytes, as with buffers that tinygltf holds.
    if (m_Suspect.empty() || begin < bytes || end > bytes + m_Suspect.size() * kScanBlock)
    {
        return AllFinite(values, count);
    }
    // The blocks read without a suspect word hold finite floats only; the rest are looked at.
    for (std::uintptr_t at = begin; at < end;)
    {
        // The range is walked one scan block at a time; a range crossing a block boundary is
        // checked as two pieces, each only when its own block was flagged.
        const std::size_t block = (at - bytes) / kScanBlock;
        const std::uintptr_t blockEnd =
            std::min<std::uintptr_t>(end, bytes + (block + 1) * kScanBlock);
        if (m_Suspect[block] != 0 &&
            !AllFinite(values + (at - begin) / sizeof(float), (blockEnd - at) / sizeof(float)))
        {
            return false;
        }
        at = blockEnd;
    }
    return true;
}

TTrs TGltfDocument::LocalTransform(int index) const
{
    const tinygltf::Node& node = m_Model.nodes[index];
    // A matrix of 16 values takes precedence over translation, rotation and scale, and is
    // decomposed into them.
    if (node.matrix.size() == 16)
    {
        TMatrix4 m;
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return Decompose(m);
    }
    TTrs trs;
    // Parts that are absent keep the values of a default TTrs.
    if (node.translation.size() == 3)
    {
        std::copy(node.translation.begin(), node.translation.end(), trs.translation.begin());
    }
    if (node.rotation.size() == 4)
    {
        std::copy(node.rotation.begin(), node.rotation.end(), trs.rotation.begin());
        // The rotation is normalised here, as the node may store it unnormalised.
        trs.rotation = Normalized(trs.rotation);
    }
    if (node.scale.size() == 3)
    {
        std::copy(node.scale.begin(), node.scale.end(), trs.scale.begin());
    }
    return trs;
}

} // namespace Interchange
} // namespace Quarvo
