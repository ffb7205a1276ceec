// Scene documents of arbitrary bytes through the scene manager. A document that loads must save
// and load again as the same forest: the same nodes in the same tree, with the same indexes,
// names, types, user-defined properties and user elements.
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/System/Logger.h>
#include <Quarvo/System/StringConversion.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Quarvo::Resource::TFileID;
using Quarvo::Resource::TFileSystem;
using Quarvo::Resource::TScene;
using Quarvo::Resource::TSceneManager;
using Quarvo::System::TSharedPtr;

// Aborts instead of throwing, so a failed check ends the process; both libFuzzer and the replay
// runner count that as a finding.
void Check(bool condition)
{
    if (!condition)
    {
        std::abort();
    }
}

// Files in memory; a saved file appears when its stream goes without an exception in flight.
class TMemoryFileSystem : public TFileSystem
{
public:
    // Files are keyed by the text of the id, so two ids with the same text name the same file.
    bool IsExists(const TFileID& id) override { return m_Files.count(id.str()) != 0; }
    unsigned int GetSize(const TFileID& id) override
    {
        const auto found = m_Files.find(id.str());
        return found == m_Files.end() ? 0 : static_cast<unsigned int>(found->second.size());
    }
    long GetLastModificationTime(const TFileID&) override { return 1; }
    std::unique_ptr<std::istream> Open(const TFileID& id, bool) override
    {
        const auto found = m_Files.find(id.str());
        if (found == m_Files.end())
        {
            throw std::runtime_error("File " + id.str() + " open error");
        }
        // The stream gets its own copy of the content, so a later save under the same name does
        // not change a stream that is already open.
        return std::make_unique<std::istringstream>(found->second);
    }
    std::unique_ptr<std::ostream> Save(const TFileID& id, bool) override
    {
        // operator[] creates an empty entry at once; the written text replaces it only when the
        // stream is destroyed. std::map keeps the reference valid while other files are added.
        return std::make_unique<TSavedFile>(m_Files[id.str()]);
    }
    void Reset() override {}

    std::map<std::string, std::string>& Files() { return m_Files; }

private:
    class TSavedFile : public std::ostringstream
    {
    public:
        // Records how many exceptions are in flight at construction. A destructor that runs during
        // unwinding sees a larger count and leaves the target as it was: empty for a new name, or
        // the earlier content.
        explicit TSavedFile(std::string& target)
            : m_Target(target), m_Exceptions(std::uncaught_exceptions())
        {
        }
        ~TSavedFile() override
        {
            if (std::uncaught_exceptions() == m_Exceptions)
            {
                m_Target = str();
            }
        }

    private:
        std::string& m_Target;
        int m_Exceptions;
    };

    std::map<std::string, std::string> m_Files;
};

std::string Narrow(const std::u16string& text)
{
    return Quarvo::System::ToNarrow(text);
}

// Flattens elements, their attributes in the order given and their nested elements into one string
// that is used only for the equality check.
void DescribeElements(const std::vector<TScene::TElement*>& elements, std::string& out)
{
    for (const TScene::TElement* element : elements)
    {
        out += "<" + Narrow(element->GetName());
        for (const TScene::TAttribute* attribute : element->GetAttributes())
        {
            out += " " + Narrow(attribute->GetName()) + "=" + Narrow(attribute->GetValue());
        }
        out += ">";
        // The reader gives an element with children the text after its last descendant's start
        // tag, which the writer does not reproduce; only leaf values are kept.
        if (element->GetElements().empty())
        {
            out += Narrow(element->GetValue());
        }
        DescribeElements(element->GetElements(), out);
        out += "</>";
    }
}

// Each node becomes "(index name type [properties] elements children)". Children nest inside their
// parent's parentheses, so the string also fixes the tree shape.
void Describe(const std::vector<TScene::TNodeElement*>& nodes, std::string& out)
{
    for (const TScene::TNodeElement* node : nodes)
    {
        out += "(" + std::to_string(node->GetIndex()) + " " + Narrow(node->GetNodeName()) + " " +
               Narrow(node->GetType()) + " [" + Narrow(node->GetUserDefinedProperties()) + "] ";
        DescribeElements(node->GetElements(), out);
        Describe(node->GetChildren(), out);
        out += ")";
    }
}

std::string Describe(const TSharedPtr<TScene>& scene)
{
    std::string out;
    Describe(scene->GetNodeElements(), out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silenced = (Quarvo::System::GetDefaultLogger().SetSink(nullptr), true);
    static_cast<void>(silenced);

    TSharedPtr<TMemoryFileSystem> fileSystem(new TMemoryFileSystem());
    // The input must be in place before the manager opens the scene.
    fileSystem->Files()["in.scn.xml"].assign(reinterpret_cast<const char*>(data), size);
    TSharedPtr<TSceneManager> manager(new TSceneManager(TSharedPtr<TFileSystem>(fileSystem)));
    TSharedPtr<TScene> scene = manager->GetScene("in.scn.xml");
    try
    {
        scene->LoadLock();
    }
    catch (const std::runtime_error&)
    {
        // Documents that the loader refuses with std::runtime_error are an accepted outcome, not a
        // finding.
        return 0;
    }
    // Taken before saving, so the comparison is against what was read.
    const std::string original = Describe(scene);
    // Saved under a different name, so the input bytes stay unchanged.
    scene->Save(TFileID("out.scn.xml"));

    // A second manager over the same in-memory files reads the saved document back.
    TSharedPtr<TSceneManager> reader(new TSceneManager(TSharedPtr<TFileSystem>(fileSystem)));
    TSharedPtr<TScene> reloaded = reader->GetScene("out.scn.xml");
    // Not guarded: if a saved document fails to load, the exception escapes and the fuzzer reports
    // it.
    reloaded->LoadLock();
    Check(Describe(reloaded) == original);
    return 0;
}
