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
    TXMLSceneLoader::Cleanup();
}

void TXMLSceneLoader::LoadStream(std::istream& stream, std::vector<TScene::TNodeElement*>& nodes)
{
    try
    {
        Cleanup();
        TXMLSceneHandler handler(nodes);
        System::Xml::TXmlUtility::Parse(stream, &handler);
    }
    catch (const std::exception& exception)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE, exception);
        Cleanup();
        throw std::runtime_error(std::string("Error in loading scene : ") + exception.what());
    }
    catch (...)
    {
        Detail::LogRethrow(QUARVO_CATCH_SITE);
        Cleanup();
        throw std::runtime_error("Error in loading scene");
    }
}

void TXMLSceneLoader::Cleanup() {}

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo
