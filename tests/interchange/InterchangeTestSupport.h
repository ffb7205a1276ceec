/*
 * Helpers shared by the interchange tests: they load resources the way a user would, and they
 * build or read glTF data with tinygltf and hand-written JSON rather than with the library's own
 * code. TLoadedResource creates a manager over a TRawFileSystem rooted at a directory and fetches
 * one file through a getter that each derived struct binds. It holds a load lock on that file for
 * its lifetime. ParseGltf, Word and AccessorFloats read glTF or GLB bytes back. TGltfBuilder goes
 * the other way: it appends float arrays to one growing byte buffer and emits JSON with that
 * buffer inlined as a base64 data URI.
 */
#ifndef QUARVO_TESTS_INTERCHANGE_INTERCHANGETESTSUPPORT_H
#define QUARVO_TESTS_INTERCHANGE_INTERCHANGETESTSUPPORT_H

#include <Quarvo/Resource.h>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Testing
{

/// A resource of kind T loaded (and locked) through its manager over a directory file system,
/// as a user would load it.
template <class TManager, class T>
struct TLoadedResource
{
    System::TSharedPtr<TManager> manager;
    // Declared after manager, so it is released before the manager that produced it.
    System::TSharedPtr<T> resource;

    // get is a pointer to the manager's getter, called on the new manager with the file name as a
    // TFileID. A null result throws before LoadLock, and a throwing constructor never runs the
    // destructor, so LoadUnlock is only ever called for a lock that was taken.
    TLoadedResource(const std::string& directory, const std::string& file,
                    System::TSharedPtr<T> (TManager::*get)(const Resource::TFileID&))
        : manager(new TManager(
              System::TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory))))
    {
        resource = (manager.Get()->*get)(Resource::TFileID(file));
        if (!resource)
        {
            throw std::runtime_error(file + " is not supported");
        }
        resource->LoadLock();
    }
    ~TLoadedResource() { resource->LoadUnlock(); }
    // Copying is removed so that the one LoadLock is matched by exactly one LoadUnlock.
    TLoadedResource(const TLoadedResource&) = delete;
    TLoadedResource& operator=(const TLoadedResource&) = delete;
    // Access is const: tests read the loaded resource but do not change it through this wrapper.
    const T& operator*() const { return *resource; }
    const T* operator->() const { return resource.Get(); }
};

// Each of these structs only binds the matching manager getter, so a test names just the directory
// and the file.
struct TSkeletonFile : TLoadedResource<Resource::TSkeletonManager, Resource::TSkeleton>
{
    TSkeletonFile(const std::string& directory, const std::string& file)
        : TLoadedResource(directory, file, &Resource::TSkeletonManager::GetSkeleton)
    {
    }
};

struct TSkeletalAnimationFile
    : TLoadedResource<Resource::TSkeletalAnimationManager, Resource::TSkeletalAnimation>
{
    TSkeletalAnimationFile(const std::string& directory, const std::string& file)
        : TLoadedResource(directory, file,
                          &Resource::TSkeletalAnimationManager::GetSkeletalAnimation)
    {
    }
};

struct TGeneralAnimationFile
    : TLoadedResource<Resource::TGeneralAnimationManager, Resource::TGeneralAnimation>
{
    TGeneralAnimationFile(const std::string& directory, const std::string& file)
        : TLoadedResource(directory, file, &Resource::TGeneralAnimationManager::GetGeneralAnimation)
    {
    }
};

struct TSceneFile : TLoadedResource<Resource::TSceneManager, Resource::TScene>
{
    TSceneFile(const std::string& directory, const std::string& file)
        : TLoadedResource(directory, file, &Resource::TSceneManager::GetScene)
    {
    }
};

struct TTerrainFile : TLoadedResource<Resource::TTerrainManager, Resource::TTerrain>
{
    TTerrainFile(const std::string& directory, const std::string& file)
        : TLoadedResource(directory, file, &Resource::TTerrainManager::GetTerrain)
    {
    }
};

/// A skeleton document of one root bone named `bone`, at rest at the origin.
inline std::string OneBoneSkeletonXml(const std::string& bone)
{
    // The name is spliced into the Name attribute as given, so it must not contain characters that
    // need escaping in XML. The result is one bone with parent index -1 and zero translation and
    // rotation.
    return R"(<?xml version="1.0"?>
<VerUzurovud Version="6"><Animations>
<Bones Count="1"><Bone Name=")" +
           bone + R"(" ParentIndex="-1"/></Bones>
<Transform><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Transform>
<Posture BoneCount="1"><Bone><Translation>0 0 0</Translation><Rotation>0 0 0</Rotation></Bone>
</Posture></Animations></VerUzurovud>
)";
}

/// Parses GLB bytes or glTF text with tinygltf (the reader of the tests, not of the library).
inline tinygltf::Model ParseGltf(const std::string& bytes)
{
    tinygltf::TinyGLTF loader;
    // The stub reports success for every image without decoding it, so models that reference
    // images still parse without an image decoder.
    loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int,
                             const unsigned char*, int, void*) { return true; },
                          nullptr);
    tinygltf::Model model;
    std::string error, warning;
    // Bytes starting with the four characters glTF are read as binary GLB and anything else as
    // JSON text; an empty or shorter string fails the comparison and takes the text path.
    const bool ok =
        bytes.compare(0, 4, "glTF") == 0
            ? loader.LoadBinaryFromMemory(&model, &error, &warning,
                                          reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<unsigned int>(bytes.size()))
            : loader.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                         static_cast<unsigned int>(bytes.size()), "");
    // Warnings are discarded; only a failed parse is reported, carrying tinygltf's error text.
    if (!ok)
    {
        throw std::runtime_error("tinygltf: " + error);
    }
    return model;
}

/// The little-endian 32-bit word at `offset` of `bytes` (GLB headers).
inline std::uint32_t Word(const std::string& bytes, std::size_t offset)
{
    // Bytes are combined low byte first: 01 02 03 04 at offset give 0x04030201. at throws
    // std::out_of_range when fewer than four bytes remain.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
    {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(offset + i)))
                 << (8 * i);
    }
    return value;
}

/// The floats of a FLOAT accessor of a parsed model.
inline std::vector<float> AccessorFloats(const tinygltf::Model& model, int index)
{
    const tinygltf::Accessor& accessor = model.accessors.at(index);
    // An accessor with no buffer view has bufferView -1, which at rejects by throwing.
    const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
    // Each component is copied as 4 bytes, so the accessor must hold 32-bit floats; the component
    // type itself is not checked.
    const int components = tinygltf::GetNumComponentsInType(accessor.type);
    std::vector<float> values(accessor.count * components);
    const unsigned char* base =
        model.buffers.at(view.buffer).data.data() + view.byteOffset + accessor.byteOffset;
    // A zero byteStride means tightly packed elements, so a VEC3 accessor steps 12 bytes per
    // element and a SCALAR one 4.
    const std::size_t stride = view.byteStride != 0 ? view.byteStride : components * 4;
    for (std::size_t i = 0; i < accessor.count; ++i)
    {
        std::memcpy(&values[i * components], base + i * stride, components * 4);
    }
    return values;
}

/// Builds glTF JSON text by hand, its one buffer embedded as a data URI.
class TGltfBuilder
{
public:
    // Public so tests can add nodes, animations and other entries directly; AddFloats fills
    // bufferViews and accessors, and Text adds buffers.
    nlohmann::json json = {{"asset", {{"version", "2.0"}}}};

    // Returns the index of the new accessor. Any type other than SCALAR or VEC3 counts as 4
    // components, and count is values.size() divided by that, so a trailing partial element is
    // left out of the count.
    int AddFloats(const std::vector<float>& values, const std::string& type)
    {
        const std::size_t components = type == "SCALAR" ? 1 : type == "VEC3" ? 3 : 4;
        // Pads with zero bytes to a multiple of 4 so that each view starts 4-byte aligned: after 6
        // bytes, two are added and the next view starts at 8.
        while (m_Bytes.size() % 4 != 0)
        {
            m_Bytes.push_back('\0');
        }
        json["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", m_Bytes.size()}, {"byteLength", values.size() * 4}});
        // Copies the floats in host byte order.
        m_Bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
        nlohmann::json accessor = {{"bufferView", json["bufferViews"].size() - 1},
                                   {"componentType", 5126},
                                   {"count", values.size() / components},
                                   {"type", type}};
        // Only scalar accessors get bounds, as one-element arrays: for {0.5, 0, 2} they are min
        // [0] and max [2].
        if (type == "SCALAR" && !values.empty())
        {
            accessor["min"] = {*std::min_element(values.begin(), values.end())};
            accessor["max"] = {*std::max_element(values.begin(), values.end())};
        }
        json["accessors"].push_back(accessor);
        return static_cast<int>(json["accessors"].size() - 1);
    }

    std::string Text()
    {
        // Works on a copy, so Text can be called again after further additions without adding a
        // second buffers entry.
        nlohmann::json out = json;
        // With no floats added, the output has no buffers array at all.
        if (!m_Bytes.empty())
        {
            out["buffers"] = {{{"byteLength", m_Bytes.size()},
                               {"uri", "data:application/octet-stream;base64," + Base64(m_Bytes)}}};
        }
        return out.dump();
    }

private:
    // Encodes three bytes at a time into four characters and pads a short last group with '='. For
    // the single byte 0x4D the chunk is 0x4D0000, whose top two 6-bit fields are 19 and 16, giving
    // TQ==.
    static std::string Base64(const std::string& bytes)
    {
        static const char* const kAlphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); i += 3)
        {
            std::uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
            if (i + 1 < bytes.size())
            {
                chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
            }
            if (i + 2 < bytes.size())
            {
                chunk |= static_cast<unsigned char>(bytes[i + 2]);
            }
            text += kAlphabet[(chunk >> 18) & 63];
            text += kAlphabet[(chunk >> 12) & 63];
            text += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
            text += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
        }
        return text;
    }

    // Bytes of the single buffer 0, only ever appended to; every view's byteOffset indexes into
    // it.
    std::string m_Bytes;
};

} // namespace Testing
} // namespace Quarvo

#endif
