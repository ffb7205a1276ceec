/*
 * SAX callbacks that turn a scene document into TScene node trees. Each start tag pushes one state
 * and each end tag pops one, so the top of the stack always names the open element. startElement
 * checks nesting and creates nodes and user elements, and characters collects text. endElement
 * converts that text into the current transform, the user-defined properties or a user element's
 * value. Translation, rotation and scale are gathered in m_CurrentTransform and handed to the node
 * when ObjectTransform closes.
 */
#include "SceneLoader/XMLSceneHandler.h"

#include "resources/ElementName.h"
#include "resources/NumberText.h"

#include <Quarvo/Math/Matrix.h>
#include <Quarvo/System/StringConversion.h>

#include <cmath>
#include <memory>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

namespace
{

// The versions of the format, compared in single precision as the exporter writes them.
constexpr float FirstVersion = 6.0f;
constexpr float SecondVersion = 6.1f;
// A version within 0.00001 of either value is accepted.
constexpr float VersionTolerance = 0.00001f;

} // namespace

// Only a reference is kept, so the caller's vector must outlive the handler.
TXMLSceneHandler::TXMLSceneHandler(std::vector<TScene::TNodeElement*>& nodes) : m_Nodes(nodes) {}

TXMLSceneHandler::~TXMLSceneHandler() = default;

void TXMLSceneHandler::startElement(const XMLCh* const, const XMLCh* const,
                                    const XMLCh* const qname, const xercesc::Attributes& attributes)
{
    // An empty stack means this is the root element.
    if (m_States.empty())
    {
        if (!Detail::IsName(qname, u"VerUzurovud"))
        {
            Fail("Invalid element");
        }
        const float version = GetFloat(attributes, u"Version");
        // Written as a negation so that a NaN version also fails.
        if (!(std::fabs(version - FirstVersion) < VersionTolerance ||
              std::fabs(version - SecondVersion) < VersionTolerance))
        {
            Fail(Detail::UnsupportedVersionMessage(
                System::ToNarrow(GetString(attributes, u"Version")), "6.0 and 6.1"));
        }
        m_States.push_back(EState::Document);
        return;
    }

    switch (m_States.back())
    {
    case EState::Document:
        if (!Detail::IsName(qname, u"SceneGraph"))
        {
            Fail("Invalid element");
        }
        m_States.push_back(EState::SceneGraph);
        break;
    case EState::SceneGraph:
        if (!Detail::IsName(qname, u"Node"))
        {
            Fail("Invalid element");
        }
        // StartNode runs before the push, while the top state is still SceneGraph.
        StartNode(attributes);
        m_States.push_back(EState::Node);
        break;
    case EState::Node:
        if (Detail::IsName(qname, u"ObjectTransform"))
        {
            m_States.push_back(EState::ObjectTransform);
        }
        else if (Detail::IsName(qname, u"UserDefinedProperties"))
        {
            m_States.push_back(EState::UserDefinedProperties);
        }
        else
        {
            // Called before the push: StartUserElement reads the top state to choose its parent,
            // which here is the current node and at 849 is the enclosing user element.
            StartUserElement(qname, attributes);
            m_States.push_back(EState::UserElement);
        }
        break;
    case EState::ObjectTransform:
        if (Detail::IsName(qname, u"Translation"))
        {
            m_States.push_back(EState::Translation);
        }
        else if (Detail::IsName(qname, u"Rotation"))
        {
            m_States.push_back(EState::Rotation);
        }
        else if (Detail::IsName(qname, u"Scale"))
        {
            m_States.push_back(EState::Scale);
        }
        else
        {
            // Unknown transform parts return early and so keep the text that has been collected.
            m_States.push_back(EState::Ignored);
            return;
        }
        break;
    case EState::UserElement:
        StartUserElement(qname, attributes);
        m_States.push_back(EState::UserElement);
        break;
    case EState::Translation:
    case EState::Scale:
    case EState::Rotation:
    case EState::UserDefinedProperties:
    case EState::Ignored:
        // Every start pushes a state, so that every end pops the state of its own element. An
        // element that is not recorded is transparent: its text stays part of the enclosing
        // value.
        m_States.push_back(EState::Ignored);
        return;
    }
    // Only recorded elements restart the text, so each value begins at its own start tag.
    m_Text.clear();
}

void TXMLSceneHandler::endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    // An end tag with no open state is ignored.
    if (m_States.empty())
    {
        return;
    }
    float values[3];
    switch (m_States.back())
    {
    case EState::ObjectTransform:
        // Parts that are missing from the document keep the defaults set in StartNode.
        m_CurrentNode->SetTransform(m_CurrentTransform);
        break;
    case EState::Translation:
        ReadValues(values, "translation");
        m_CurrentTransform.translation = Math::Vec3(values[0], values[1], values[2]);
        // Setting changed makes the cached matrix rebuild from the new fields.
        m_CurrentTransform.changed = true;
        break;
    case EState::Scale:
        ReadValues(values, "scale");
        // Three numbers are required, but only the first becomes the uniform scale.
        m_CurrentTransform.scale = values[0];
        m_CurrentTransform.changed = true;
        break;
    case EState::Rotation:
        ReadValues(values, "rotation");
        // The angles about x, y and z in text order: R = Rz Ry Rx.
        m_CurrentTransform.rotation = Math::Mat33::Rotation(values[1], values[0], values[2]);
        m_CurrentTransform.changed = true;
        break;
    case EState::UserDefinedProperties:
        m_CurrentNode->SetUserDefinedProperties(m_Text);
        break;
    case EState::UserElement:
        m_Elements.back()->SetValue(m_Text);
        // Popping makes the enclosing user element, if any, the parent of the next sibling.
        m_Elements.pop_back();
        break;
    case EState::Document:
    case EState::SceneGraph:
    case EState::Node:
    case EState::Ignored:
        break;
    }
    // Every state is popped, matching the one push its start tag made.
    m_States.pop_back();
}

void TXMLSceneHandler::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // Text arriving in several calls, including text inside ignored elements, is concatenated.
    m_Text.append(chars, length);
}

void TXMLSceneHandler::StartNode(const xercesc::Attributes& attributes)
{
    static constexpr const char16_t* Names[] = {u"Index", u"ParentIndex", u"Name", u"Type"};
    const char16_t* values[4];
    // values[i] holds the attribute named Names[i].
    FindAttributes(attributes, Names, values);
    const int index = ToInteger(Names[0], values[0]);
    const int parentIndex = ToInteger(Names[1], values[1]);
    const char16_t* nodeName = RequireString(Names[2], values[2]);
    const char16_t* type = RequireString(Names[3], values[3]);

    // The parent is named by its position among the nodes read so far; Index plays no part.
    TScene::TNodeElement* parent = nullptr;
    // -1 marks a top-level node. ParentIndex 0 attaches the node under the first node read,
    // whatever its Index is.
    if (parentIndex != -1)
    {
        // Only nodes already read can be parents, so a reference to a later node fails.
        if (parentIndex < 0 || static_cast<std::size_t>(parentIndex) >= m_NodeTable.size())
        {
            Fail("Invalid ParentIndex");
        }
        parent = m_NodeTable[static_cast<std::size_t>(parentIndex)];
    }

    auto node = std::make_unique<TScene::TNodeElement>();
    node->SetIndex(index);
    node->SetNodeName(nodeName);
    node->SetType(type);
    // Resetting here keeps the previous node's transform from carrying over.
    m_CurrentTransform = Math::TSrtTransform();

    // Attached to its owner at once, so that a later failure leaves nothing without one.
    std::vector<TScene::TNodeElement*>& owner = parent != nullptr ? parent->GetChildren() : m_Nodes;
    // The node is pushed before release, so if push_back throws, the unique_ptr still frees it.
    owner.push_back(node.get());
    m_CurrentNode = node.release();
    // Holds every node in reading order for ParentIndex lookups.
    m_NodeTable.push_back(m_CurrentNode);
}

void TXMLSceneHandler::StartUserElement(const XMLCh* name, const xercesc::Attributes& attributes)
{
    auto* element = new TScene::TElement(name);
    if (m_States.back() == EState::UserElement)
    {
        m_Elements.back()->AddElement(element);
    }
    else
    {
        // The element goes to its owner before its attributes are read.
        m_CurrentNode->AddElement(element);
    }
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
    {
        element->AddAttribute(
            new TScene::TAttribute(attributes.getQName(i), attributes.getValue(i)));
    }
    // Pushed so that nested user elements and endElement find it.
    m_Elements.push_back(element);
}

void TXMLSceneHandler::ReadValues(float (&values)[3], const char* what)
{
    // Anything but three parsed numbers fails the load, naming the transform part.
    if (Detail::ReadFloats(m_Text, values, 3) != 3)
    {
        Fail(std::string("Errors in local transform : ") + what);
    }
}

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo
