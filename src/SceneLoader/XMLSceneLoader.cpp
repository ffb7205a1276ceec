/*
 * Loads scene documents with the extensions scn.xml and tmp.xml. The loader runs a SAX parse with
 * a TXMLSceneHandler that appends top-level nodes directly to the caller's vector. The parse runs
 * inside Detail::RunTranslating, with Cleanup as its second callback.
 */
#include <Quarvo/Resource/SceneLoader/XMLSceneLoader.h>

#include "SceneLoader/XMLSceneHandler.h"
#include "core/RethrowLog.h"

#include <Quarvo/System/Xml/XmlUtility.h>

#include <stdexcept>
#include <string>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

TXMLSceneLoader::TXMLSceneLoader()
{
    AddExtension("scn.xml");
    AddExtension("tmp.xml");
}

TXMLSceneLoader::~TXMLSceneLoader()
{
    // The qualified name calls this class's Cleanup directly, without virtual dispatch.
    TXMLSceneLoader::Cleanup();
}

void TXMLSceneLoader::LoadStream(std::istream& stream, std::vector<TScene::TNodeElement*>& nodes)
{
    Detail::RunTranslating(
        QUARVO_CATCH_SITE, "Error in loading scene", Detail::ECaughtText::AfterColon,
        [&]
        {
            Cleanup();
            // The handler lives for this parse only. Nodes it appended before an error stay in the
            // caller's vector.
            TXMLSceneHandler handler(nodes);
            System::Xml::TXmlUtility::Parse(stream, &handler);
        },
        [this] { Cleanup(); });
}

void TXMLSceneLoader::Cleanup() {}

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo
