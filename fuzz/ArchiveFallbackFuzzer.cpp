// An arbitrary file served as the "res.pakz" of a directory: every entry that minizip lists is
// looked up and read through the directory file system (entries inside folders, which the
// fallback never asks for, through an archive file system), in binary and in text mode with
// seeks; then one entry is written into the archive, which copies every other one.
#include <Quarvo/Resource/filesystem/ArchiveFileSystem.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/System/Logger.h>

#include <unzip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

using Quarvo::Resource::TArchiveFileSystem;
using Quarvo::Resource::TFileSystem;
using Quarvo::Resource::TRawFileSystem;
using Quarvo::System::TSharedPtr;

namespace
{

// Enough to reach every part of an entry that a small input can describe, and to keep a highly
// compressed one from making a run slow.
constexpr std::size_t kMostEntries = 64;
constexpr std::streamsize kMostBytes = 1 << 20;

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

/// A directory of its own for the archive, removed at exit.
class TScratchDirectory
{
public:
    TScratchDirectory()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quarvo-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr);
        m_Path = pattern;
        // Warnings about broken archives would drown the fuzzer's own output.
        Quarvo::System::GetDefaultLogger().SetSink(nullptr);
    }
    ~TScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    TScratchDirectory(const TScratchDirectory&) = delete;
    TScratchDirectory& operator=(const TScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

const std::filesystem::path& Directory()
{
    static const TScratchDirectory directory;
    return directory.Path();
}

std::vector<std::string> ListEntries(const std::string& archive)
{
    std::vector<std::string> names;
    unzFile unzip = unzOpen64(archive.c_str());
    if (unzip == nullptr)
    {
        return names;
    }
    for (int status = unzGoToFirstFile(unzip); status == UNZ_OK && names.size() < kMostEntries;
         status = unzGoToNextFile(unzip))
    {
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(unzip, nullptr, name, sizeof(name), nullptr, 0, nullptr, 0) ==
            UNZ_OK)
        {
            names.emplace_back(name);
        }
    }
    unzClose(unzip);
    return names;
}

void ReadEntry(TFileSystem& fileSystem, const std::string& id)
{
    try
    {
        if (!fileSystem.IsExists(id))
        {
            return;
        }
        const unsigned int size = fileSystem.GetSize(id);
        std::vector<char> bytes(static_cast<std::size_t>(kMostBytes));
        const auto binary = fileSystem.Open(id, true);
        binary->read(bytes.data(), kMostBytes);
        Check(binary->gcount() <= static_cast<std::streamsize>(size));

        const auto text = fileSystem.Open(id, false);
        text->get();
        text->seekg(0, std::ios_base::end);
        text->clear();
        text->seekg(size / 2);
        text->clear();
        for (std::streamsize count = 0;
             count < kMostBytes && text->get() != std::char_traits<char>::eof(); ++count)
        {
        }
    }
    catch (const std::exception&)
    {
        // Broken archives and entries are reported as exceptions: that is all that is asked.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path archive = Directory() / "res.pakz";
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::vector<std::string> names = ListEntries(archive.string());
    {
        TSharedPtr<TRawFileSystem> directory(new TRawFileSystem(Directory().string() + "/"));
        TSharedPtr<TArchiveFileSystem> direct;
        for (const std::string& name : names)
        {
            if (name.find('/') == std::string::npos)
            {
                ReadEntry(*directory, name);
                continue;
            }
            try
            {
                if (!direct)
                {
                    direct = new TArchiveFileSystem(archive.string());
                }
                ReadEntry(*direct, name);
            }
            catch (const std::exception&)
            {
            }
        }
        ReadEntry(*directory, "missing");
    }
    try
    {
        TSharedPtr<TArchiveFileSystem> writing(new TArchiveFileSystem(archive.string()));
        {
            auto out = writing->Save("written.txt", false);
            *out << "written";
        }
        writing->Reset();
        Check(writing->IsExists("written.txt"));
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
