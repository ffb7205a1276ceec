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

TScene::TAttribute::TAttribute(const std::u16string& name, const std::u16string& value)
    : m_Name(name), m_Value(value)
{
}

TScene::TElement::TElement(const std::u16string& name) : m_Name(name) {}

TScene::TElement::TElement(const std::u16string& name, const std::u16string& value)
    : m_Name(name), m_Value(value)
{
}

TScene::TElement::~TElement()
{
    DeleteTrees(m_Elements);
    for (TAttribute* attribute : m_Attributes)
    {
        delete attribute;
    }
}

void TScene::TElement::DeleteTrees(std::vector<TElement*>& elements)
{
    // Each element is emptied before it is deleted, so no destructor recurses: a scene file can
    // nest elements or chain nodes deeper than any stack.
    std::vector<TElement*> pending;
    pending.swap(elements);
    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        TElement* element = pending[i];
        if (element == nullptr)
        {
            continue;
        }
        if (auto* node = dynamic_cast<TNodeElement*>(element))
        {
            pending.insert(pending.end(), node->m_Children.begin(), node->m_Children.end());
            node->m_Children.clear();
        }
        pending.insert(pending.end(), element->m_Elements.begin(), element->m_Elements.end());
        element->m_Elements.clear();
        delete element;
        pending[i] = nullptr;
    }
}

void TScene::TElement::AddElement(TElement* element)
{
    try
    {
        m_Elements.push_back(element);
    }
    catch (...)
    {
        delete element;
        throw;
    }
}

void TScene::TElement::AddAttribute(TAttribute* attribute)
{
    try
    {
        m_Attributes.push_back(attribute);
    }
    catch (...)
    {
        delete attribute;
        throw;
    }
}

const TScene::TAttribute* TScene::TElement::GetAttributeByName(const std::u16string& name) const
{
    for (const TAttribute* attribute : m_Attributes)
    {
        if (attribute != nullptr && attribute->GetName() == name)
        {
            return attribute;
        }
    }
    return nullptr;
}

const TScene::TElement* TScene::TElement::GetElementByName(const std::u16string& name) const
{
    for (const TElement* element : m_Elements)
    {
        if (element != nullptr && element->GetName() == name)
        {
            return element;
        }
    }
    return nullptr;
}

TScene::TNodeElement::TNodeElement() : TElement(u"Node") {}

TScene::TNodeElement::~TNodeElement()
{
    std::vector<TElement*> children(m_Children.begin(), m_Children.end());
    m_Children.clear();
    DeleteTrees(children);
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
    std::vector<TElement*> dropped;
    for (TNodeElement* node : m_NodeElements)
    {
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        {
            dropped.push_back(node);
        }
    }
    m_NodeElements = nodes;
    TElement::DeleteTrees(dropped);
}

void TScene::ClearNodeElements()
{
    std::vector<TElement*> nodes(m_NodeElements.begin(), m_NodeElements.end());
    m_NodeElements.clear();
    TElement::DeleteTrees(nodes);
}

void TScene::LoadResource()
{
    std::unique_ptr<std::istream> stream = OpenFile(true);
    const TFileID& id = GetFileID();
    TSharedPtr<SceneLoader::TSceneLoader> loader =
        SceneLoader::TSceneLoaderManager::GetSingleton().FindLoader(id.str());
    if (!loader)
    {
        throw std::runtime_error("Unsupported extension of file " + id.str());
    }
    ClearNodeElements();
    try
    {
        loader->LoadStream(*stream, m_NodeElements);
    }
    catch (const std::exception& exception)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE, exception);
        throw std::runtime_error("Error in loading file " + id.str() + " (" + exception.what() +
                                 ")");
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        throw std::runtime_error("Error in loading file " + id.str());
    }
}

void TScene::UnloadResource()
{
    ClearNodeElements();
}

void TScene::SaveResource()
{
    std::unique_ptr<std::ostream> stream = SaveFile(false);
    const TFileID& id = GetFileID();
    try
    {
        // Numbers must read back whatever locale the process runs in.
        stream->imbue(std::locale::classic());
        *stream << "<?xml version=\"1.0\" ?>\n"
                << "<VerUzurovud Version=\"6.1\">\n"
                << "<SceneGraph>\n";
        WriteNodeElements(*stream, m_NodeElements);
        *stream << "</SceneGraph>\n"
                << "</VerUzurovud>\n";
        stream->flush();
        if (!*stream)
        {
            throw std::runtime_error("the file cannot be written");
        }
    }
    catch (const std::exception& exception)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE, exception);
        throw std::runtime_error("Error in saving file " + id.str() + " (" + exception.what() +
                                 ")");
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        throw std::runtime_error("Error in saving file " + id.str());
    }
}

void TScene::WriteNodeElements(std::ostream& stream, const std::vector<TNodeElement*>& nodes)
{
    struct TFrame
    {
        const std::vector<TNodeElement*>* list;
        std::size_t next;
        int parentPosition;
    };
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
        const TNodeElement* node = (*frame.list)[frame.next++];
        if (node == nullptr)
        {
            continue;
        }
        const int parentPosition = frame.parentPosition;
        const int nodePosition = position++;

        // The angles about x, y and z of R = Rz Ry Rx, the form the readers rebuild.
        const float* m = node->GetTransform().rotation.m;
        const float ry = Math::TMath::ASin(-m[6]);
        float rx = 0.0f;
        float rz = 0.0f;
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

        text = "<Node Index=\"" + std::to_string(node->GetIndex()) + "\" Name=\"";
        Detail::AppendEscapedAttribute(text, node->GetNodeName());
        text += "\" ParentIndex=\"" + std::to_string(parentPosition) + "\" Type=\"";
        Detail::AppendEscapedAttribute(text, node->GetType());
        text += "\">\n<ObjectTransform>\n";
        stream << text;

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

        if (!node->GetChildren().empty())
        {
            open.push_back({&node->GetChildren(), 0, nodePosition});
        }
    }
}

void TScene::WriteElements(std::ostream& stream, const std::vector<TElement*>& elements)
{
    Detail::WriteElementTree(stream, elements);
}

template class TTypedResourceManager<TScene, SceneLoader::TSceneLoaderManager>;

TSharedPtr<TScene> TSceneManager::GetScene(const TFileID& id)
{
    return GetTypedResource(this, id);
}

} // namespace Resource
} // namespace Quarvo
