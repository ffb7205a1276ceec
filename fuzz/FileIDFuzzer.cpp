// Identifier operations on arbitrary bytes: the input is split at its first newline into an
// identifier and a relative path.
#include <Quarvo/Resource/core/FileID.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using Quarvo::Resource::TFileID;

namespace
{

void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string first = input.substr(0, newline);
    const std::string second = newline == std::string::npos ? "" : input.substr(newline + 1);

    const TFileID id(first);
    const TFileID other(second);
    Check(id.str().find('\\') == std::string::npos);
    Check(id.size() == first.size());

    const std::string extension = id.GetExtension();
    Check(extension.size() < id.size() || extension.empty());

    const TFileID relative = id.GetRelative(second);
    Check(relative.str().find('\\') == std::string::npos);

    // The order must be a consistent, case-blind total order.
    const int forward = id.compare(other);
    const int backward = other.compare(id);
    Check((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0));
    if (forward == 0)
    {
        Check(Quarvo::Resource::TFileIDHash()(id) == Quarvo::Resource::TFileIDHash()(other));
        Check(Quarvo::Resource::TFileIDFullHash()(id) ==
              Quarvo::Resource::TFileIDFullHash()(other));
    }
    return 0;
}
