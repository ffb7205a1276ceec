#ifndef QUARVO_RESOURCE_SCENELOADER_XMLSCENELOADER_H
#define QUARVO_RESOURCE_SCENELOADER_XMLSCENELOADER_H

#include <Quarvo/Export.h>
#include <Quarvo/Resource/SceneLoader/SceneLoader.h>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{

/// Reads scene XML files (extensions "scn.xml" and "tmp.xml"), as the exporter and
/// TScene::Save write them: the document element VerUzurovud (Version 6 or 6.1) holds SceneGraph
/// elements, which hold every Node as a sibling (attributes Index, ParentIndex, Name, Type). A
/// node names its parent by the parent's position among the Node elements read so far (-1 for
/// none). Inside a node, ObjectTransform holds the Translation, Rotation (angles in radians about
/// x, y and z) and Scale texts of three numbers, UserDefinedProperties free text, and every other
/// element becomes a user element of the node, with its attributes, text and child elements.
///
/// Every failure leaves as std::runtime_error "Error in loading scene : " followed by the cause
/// (with its line and column). The nodes read before a failure stay in the caller's list.
class QUARVO_API TXMLSceneLoader : public TSceneLoader
{
public:
    TXMLSceneLoader();
    ~TXMLSceneLoader() override;

    /// Reads the document in `stream` and appends its top-level nodes to `nodes`.
    void LoadStream(std::istream& stream, std::vector<TScene::TNodeElement*>& nodes) override;

protected:
    /// Does nothing: the loader keeps no state between loads.
    void Cleanup() override;
};

} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo

#endif
