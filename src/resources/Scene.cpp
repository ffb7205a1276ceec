/*
 * Holds a scene as a list of owned node trees, loads it through the loader the scene loader
 * registry picks by file name, and saves it as XML. Nodes own their children and free them through
 * DeleteNodes, which the scene also uses when it replaces or clears its list. The writer walks the
 * trees depth first with an explicit stack and writes every node flat, linking each to its parent
 * by the parent's written position rather than by nesting.
 */
#include <Quarvo/Resource/resources/Scene.h>

#include "core/RethrowLog.h"
#include "resources/XmlWriting.h"

#include <Quarvo/Math/MathFunctions.h>
#include <Quarvo/Resource/resources/SceneLoaderManager.h>

#include <algorithm>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{

TScene::TNodeElement::TNodeElement() : TElement(u"Node") {}

TScene::TNodeElement::~TNodeElement()
{
    DeleteNodes(m_Children);
}

// Moves the children into trees and empties its own list, so the destructor's DeleteNodes then
// frees none of them a second time.
void TScene::TNodeElement::ReleaseOwnedTrees(std::vector<TElement*>& trees)
{
    trees.insert(trees.end(), m_Children.begin(), m_Children.end());
    m_Children.clear();
}

void TScene::TNodeElement::DeleteNodes(std::vector<TNodeElement*>& nodes)
{
    std::vector<TElement*> trees(nodes.begin(), nodes.end());
    nodes.clear();
    DeleteTrees(trees);
}

const TScene::TNodeElement* TScene::TNodeElement::GetChildByName(const std::u16string& name) const
{
    for (const TNodeElement* child : m_Children)
    {
        if (child != nullptr && child->GetName() == name)
        {
            return child;
        }
    }
    return nullptr;
}

void TScene::TNodeElement::AddPreFillNode(int index) const
{
    m_PreFillIndexes.push_back(index);
}

// Every index is checked before any node is taken, so an out-of-range one throws with both lists
// unchanged; resolved nodes are appended to those already held, then the indexes are dropped.
// Example: indexes {2, 0} against four nodes append nodes[2], then nodes[0].
void TScene::TNodeElement::EvaluatePreFillNodes(const std::vector<TNodeElement*>& nodes) const
{
    for (const int index : m_PreFillIndexes)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= nodes.size())
        {
            throw std::out_of_range("Pre-fill node index " + std::to_string(index) +
                                    " is outside the " + std::to_string(nodes.size()) +
                                    " nodes given");
        }
    }
    m_PreFillNodes.reserve(m_PreFillNodes.size() + m_PreFillIndexes.size());
    for (const int index : m_PreFillIndexes)
    {
        m_PreFillNodes.push_back(nodes[static_cast<std::size_t>(index)]);
    }
    m_PreFillIndexes.clear();
}

void TScene::TNodeElement::ClearPreFillNodes() const
{
    m_PreFillNodes.clear();
    m_PreFillIndexes.clear();
}

TScene::TScene() = default;

TScene::TScene(TResourceManager* manager, const TFileID& id) : TResource(manager, id) {}

// A clone starts in the default resource state, so the base is default-built on purpose.
// NOLINTNEXTLINE(bugprone-copy-constructor-init)
TScene::TScene(const TScene&) : TResource() {}

TScene::~TScene()
{
    ClearNodeElements();
}

// The copy constructor copies no nodes, so a clone starts with an empty node list.
TSharedPtr<TResource> TScene::Clone() const
{
    return TSharedPtr<TResource>(new TScene(*this));
}

bool TScene::IsSavable() const
{
    return true;
}

void TScene::SetNodeElements(const std::vector<TNodeElement*>& nodes)
{
    // The new list may hold nodes of the current one (a caller that edits the list it got from
    // GetNodeElements): those must survive.
    std::vector<TNodeElement*> dropped;
    // The scene owns the new list's nodes from here on. Example: holding {a, b} and given {b, c},
    // only a is deleted and b is kept.
    for (TNodeElement* node : m_NodeElements)
    {
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        {
            dropped.push_back(node);
        }
    }
    m_NodeElements = nodes;
    TNodeElement::DeleteNodes(dropped);
}

void TScene::ClearNodeElements()
{
    TNodeElement::DeleteNodes(m_NodeElements);
}

void TScene::LoadResource()
{
    std::unique_ptr<std::istream> stream = OpenFile(true);
    const TFileID& id = GetFileID();
    TSharedPtr<SceneLoader::TSceneLoader> loader =
        SceneLoader::TSceneLoaderManager::GetSingleton().FindLoader(id.str());
    // The loader is looked up before the nodes are cleared, so an unsupported extension throws
    // with the current scene intact.
    if (!loader)
    {
        throw std::runtime_error("Unsupported extension of file " + id.str());
    }
    ClearNodeElements();
    Detail::RunTranslating(QUARVO_CATCH_SITE, "Error in loading file " + id.str(),
                           Detail::ECaughtText::InParentheses,
                           [&] { loader->LoadStream(*stream, m_NodeElements); });
}

void TScene::UnloadResource()
{
    ClearNodeElements();
}

void TScene::SaveResource()
{
    std::unique_ptr<std::ostream> stream = SaveFile(false);
    const TFileID& id = GetFileID();
    Detail::RunTranslating(QUARVO_CATCH_SITE, "Error in saving file " + id.str(),
                           Detail::ECaughtText::InParentheses,
                           [&]
                           {
                               // Numbers must read back whatever locale the process runs in.
                               stream->imbue(std::locale::classic());
                               *stream << "<?xml version=\"1.0\" ?>\n"
                                       << "<VerUzurovud Version=\"6.1\">\n"
                                       << "<SceneGraph>\n";
                               WriteNodeElements(*stream, m_NodeElements);
                               *stream << "</SceneGraph>\n"
                                       << "</VerUzurovud>\n";
                               // The flush pushes out buffered text, so the state check that
                               // follows also catches a failure on those last bytes and turns it
                               // into an exception.
                               stream->flush();
                               if (!*stream)
                               {
                                   throw std::runtime_error("the file cannot be written");
                               }
                           });
}

void TScene::WriteNodeElements(std::ostream& stream, const std::vector<TNodeElement*>& nodes)
{
    struct TFrame
    {
        const std::vector<TNodeElement*>* list;
        std::size_t next;
        int parentPosition;
    };
    // Each frame is a list being written, the next entry to take from it and the written position
    // of the node owning it, -1 for the roots.
    std::vector<TFrame> open{{&nodes, 0, -1}};
    int position = 0;
    std::ostringstream line;
    line.imbue(std::locale::classic());
    std::string text;
    while (!open.empty())
    {
        TFrame& frame = open.back();
        if (frame.next == frame.list->size())
        {
            open.pop_back();
            continue;
        }
        // Positions follow the written order, depth first: roots A and B, with C under A, give A
        // 0, C 1 with parent 0, and B 2.
        const TNodeElement* node = (*frame.list)[frame.next++];
        if (node == nullptr)
        {
            // A null entry is skipped and takes no position.
            continue;
        }
        const int parentPosition = frame.parentPosition;
        const int nodePosition = position++;

        // The angles about x, y and z of R = Rz Ry Rx, the form the readers rebuild.
        const float* m = node->GetTransform().rotation.m;
        // The third row's first entry is minus the sine of the y angle, so ry comes from it
        // directly; for the identity, m[6] = 0 gives ry = 0, and rx and rz come out 0 from atan(0,
        // 1).
        const float ry = Math::TMath::ASin(-m[6]);
        float rx = 0.0f;
        float rz = 0.0f;
        // At ry of plus or minus half pi the x and z turns act about the same axis, so rx stays 0
        // and the combined turn is read into rz from the first row.
        if (ry < Math::TMath::HalfPi && ry > -Math::TMath::HalfPi)
        {
            rx = Math::TMath::ATan(m[7], m[8]);
            rz = Math::TMath::ATan(m[3], m[0]);
        }
        else if (ry >= Math::TMath::HalfPi)
        {
            rz = -Math::TMath::ATan(m[1], m[2]);
        }
        else
        {
            rz = Math::TMath::ATan(-m[1], -m[2]);
        }
        const Math::TSrtTransform& transform = node->GetTransform();

        // Index is the node's own index, while ParentIndex is the parent's written position taken
        // from the frame.
        text = "<Node Index=\"" + std::to_string(node->GetIndex()) + "\" Name=\"";
        Detail::AppendEscapedAttribute(text, node->GetNodeName());
        text += "\" ParentIndex=\"" + std::to_string(parentPosition) + "\" Type=\"";
        Detail::AppendEscapedAttribute(text, node->GetType());
        text += "\">\n<ObjectTransform>\n";
        stream << text;

        // The number stream is reused across nodes and emptied here; its classic locale, set once
        // above, keeps a point as the decimal sign.
        line.str(std::string());
        line << "<Translation>" << transform.translation.x << ' ' << transform.translation.y << ' '
             << transform.translation.z << "</Translation>\n"
             << "<Rotation>" << rx << ' ' << ry << ' ' << rz << "</Rotation>\n"
             << "<Scale>" << transform.scale << ' ' << transform.scale << ' ' << transform.scale
             << "</Scale> \n"
             << "</ObjectTransform>\n";
        stream << line.str();

        if (!node->GetUserDefinedProperties().empty())
        {
            text = "<UserDefinedProperties>";
            Detail::AppendEscapedText(text, node->GetUserDefinedProperties());
            text += "</UserDefinedProperties>\n";
            stream << text;
        }
        WriteElements(stream, node->GetElements());
        stream << "</Node>\n";

        // Children are pushed after the node is closed, so in the text they follow it as siblings,
        // tied to it only by ParentIndex.
        if (!node->GetChildren().empty())
        {
            open.push_back({&node->GetChildren(), 0, nodePosition});
        }
    }
}

void TScene::WriteElements(std::ostream& stream, const std::vector<TElement*>& elements)
{
    TXML::WriteElements(stream, elements);
}

template class TTypedResourceManager<TScene, SceneLoader::TSceneLoaderManager>;

TSharedPtr<TScene> TSceneManager::GetScene(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
