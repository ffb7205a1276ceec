#ifndef QUARVO_SRC_SCENELOADER_XMLSCENEHANDLER_H
#define QUARVO_SRC_SCENELOADER_XMLSCENEHANDLER_H

#include <Quarvo/Math/SrtTransform.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/System/Xml/DefaultHandler.h>

#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

/// The SAX handler behind TXMLSceneLoader, alive for one parse. A stack with one state per open
/// element tells it where it is; the flat list of Node elements becomes a tree through each
/// node's ParentIndex.
class TXMLSceneHandler : public System::Xml::TDefaultHandler
{
public:
    /// A handler that appends the top-level nodes to `nodes`.
    explicit TXMLSceneHandler(std::vector<TScene::TNodeElement*>& nodes);
    ~TXMLSceneHandler() override;

    TXMLSceneHandler(const TXMLSceneHandler&) = delete;
    TXMLSceneHandler& operator=(const TXMLSceneHandler&) = delete;

    /// Checks the element against the state of its parent, creates nodes and user elements, and
    /// starts a new text.
    void startElement(const XMLCh* const uri, const XMLCh* const localname,
                      const XMLCh* const qname, const xercesc::Attributes& attributes) override;

    /// Stores the text of the element that ends where it belongs.
    void endElement(const XMLCh* const uri, const XMLCh* const localname,
                    const XMLCh* const qname) override;

    /// Gathers the text since the last start tag.
    void characters(const XMLCh* const chars, const XMLSize_t length) override;

private:
    // What the innermost open element is.
    enum class EState
    {
        Document,              // VerUzurovud
        SceneGraph,            // SceneGraph
        Node,                  // Node
        ObjectTransform,       // ObjectTransform
        Translation,           // Translation
        Scale,                 // Scale
        Rotation,              // Rotation
        UserDefinedProperties, // UserDefinedProperties
        UserElement,           // any other element inside a node
        Ignored                // an element that is not recorded
    };

    void StartNode(const xercesc::Attributes& attributes);
    void StartUserElement(const XMLCh* name, const xercesc::Attributes& attributes);
    void ReadValues(float (&values)[3], const char* what);

    std::vector<TScene::TNodeElement*>& m_Nodes;
    std::vector<EState> m_States;
    std::vector<TScene::TElement*> m_Elements;
    std::u16string m_Text;
    std::vector<TScene::TNodeElement*> m_NodeTable;
    TScene::TNodeElement* m_CurrentNode = nullptr;
    Math::TSrtTransform m_CurrentTransform;
};

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo

#endif
