#ifndef QUARVO_RESOURCE_RESOURCES_SCENE_H
#define QUARVO_RESOURCE_RESOURCES_SCENE_H

#include <Quarvo/Export.h>
#include <Quarvo/Math/SrtTransform.h>
#include <Quarvo/Resource/cache/CacheStrategy.h>
#include <Quarvo/Resource/core/FileID.h>
#include <Quarvo/Resource/core/Resource.h>
#include <Quarvo/Resource/core/ResourceManager.h>
#include <Quarvo/Resource/filesystem/FileSystem.h>
#include <Quarvo/Resource/resources/TypedResourceManager.h>
#include <Quarvo/Resource/resources/XML.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Quarvo
{
namespace Resource
{

/// The object hierarchy of a level or model: a forest of nodes, each with an index, a name, a
/// type, a transform, a text of user-defined properties, named child elements with attributes
/// and text, and child nodes. Read through the scene loader registry and saved as scene XML.
///
/// Elements and nodes own what is added to them and delete it with themselves; trees of any
/// depth are deleted and written without recursion. They cannot be copied: a copy would share
/// the children that both delete.
class QUARVO_API TScene : public TResource
{
public:
    /// A name and a value, both text: the attribute of the generic XML tree.
    using TAttribute = TXML::TAttribute;
    /// A named element with a text value, attributes and child elements, all owned: the element
    /// of the generic XML tree, which scene nodes extend.
    using TElement = TXML::TElement;

    /// A node of the scene: an element named "Node" with the node's data and child nodes.
    class QUARVO_API TNodeElement : public TElement
    {
    public:
        /// Index -1, empty names and texts, the default transform, no children.
        TNodeElement();
        /// Deletes the child nodes and everything else the node owns.
        ~TNodeElement() override;

        int GetIndex() const { return m_Index; }
        void SetIndex(int index) { m_Index = index; }
        const std::u16string& GetNodeName() const { return m_NodeName; }
        void SetNodeName(const std::u16string& name) { m_NodeName = name; }
        void SetNodeName(std::u16string&& name) { m_NodeName = std::move(name); }
        const std::u16string& GetType() const { return m_Type; }
        void SetType(const std::u16string& type) { m_Type = type; }
        void SetType(std::u16string&& type) { m_Type = std::move(type); }
        const Math::TSrtTransform& GetTransform() const { return m_Transform; }
        void SetTransform(const Math::TSrtTransform& transform) { m_Transform = transform; }
        const std::u16string& GetUserDefinedProperties() const { return m_UserDefinedProperties; }
        void SetUserDefinedProperties(const std::u16string& text)
        {
            m_UserDefinedProperties = text;
        }

        /// The child nodes, owned by this node: a node added here is deleted with it.
        std::vector<TNodeElement*>& GetChildren() { return m_Children; }
        const std::vector<TNodeElement*>& GetChildren() const { return m_Children; }

        /// The first child node whose element name (GetName, "Node" unless changed) is `name`,
        /// or null. The node names are not consulted.
        const TNodeElement* GetChildByName(const std::u16string& name) const;

        /// Notes the index of a node for a later EvaluatePreFillNodes.
        void AddPreFillNode(int index) const;
        /// Turns every index noted since the last evaluation into the node at that position of
        /// `nodes` and appends those nodes to the pre-fill list. Throws std::out_of_range, and
        /// changes nothing, when an index does not name an entry of `nodes`.
        void EvaluatePreFillNodes(const std::vector<TNodeElement*>& nodes) const;
        /// The nodes of every evaluation so far (not owned).
        std::vector<TNodeElement*>& GetPreFillNodes() const { return m_PreFillNodes; }
        /// Forgets the evaluated nodes and the indexes not yet evaluated.
        void ClearPreFillNodes() const;

    protected:
        /// Hands the child nodes to the deletion of the tree this node belongs to, which deletes
        /// them without recursion.
        void ReleaseOwnedTrees(std::vector<TElement*>& trees) override;

    private:
        friend class TScene;

        // Deletes `nodes` and everything they own without recursion, and empties the list.
        static void DeleteNodes(std::vector<TNodeElement*>& nodes);

        int m_Index = -1;
        std::u16string m_NodeName;
        std::u16string m_Type;
        Math::TSrtTransform m_Transform;
        std::u16string m_UserDefinedProperties;
        std::vector<TNodeElement*> m_Children;
        mutable std::vector<TNodeElement*> m_PreFillNodes;
        mutable std::vector<int> m_PreFillIndexes;
    };

    /// An empty, writable scene without manager or identifier.
    TScene();
    /// The scene of the file `id` of `manager`'s file system, not loaded yet. Throws
    /// TResourceNotFoundException when the file does not exist.
    TScene(TResourceManager* manager, const TFileID& id);
    /// Deletes the nodes.
    ~TScene() override;

    TScene& operator=(const TScene&) = delete;

    /// A new, empty scene without manager or identifier; nothing of this one is taken.
    TSharedPtr<TResource> Clone() const override;
    /// Scenes can be saved.
    bool IsSavable() const override;

    /// The top-level nodes.
    const std::vector<TNodeElement*>& GetNodeElements() const { return m_NodeElements; }
    /// Replaces the top-level nodes by `nodes`, which the scene owns from now on. Current nodes
    /// that are not in `nodes` are deleted.
    void SetNodeElements(const std::vector<TNodeElement*>& nodes);

protected:
    /// Builds an empty scene in the default resource state: nothing of `other` is taken.
    TScene(const TScene& other);

    /// Deletes the nodes and reads the file with the loader the scene registry chooses.
    void LoadResource() override;
    /// Deletes the nodes.
    void UnloadResource() override;
    /// Writes the nodes as scene XML (version 6.1) that the XML scene loader reads back as the
    /// same forest.
    void SaveResource() override;

private:
    // Writes `nodes` and their descendants depth first, each node followed by its child nodes,
    // every node naming its parent by the parent's position in this order.
    static void WriteNodeElements(std::ostream& stream, const std::vector<TNodeElement*>& nodes);
    static void WriteElements(std::ostream& stream, const std::vector<TElement*>& elements);

    void ClearNodeElements();

    std::vector<TNodeElement*> m_NodeElements;
};

namespace SceneLoader
{
class QUARVO_API TSceneLoaderManager;
}

extern template class TTypedResourceManager<TScene, SceneLoader::TSceneLoaderManager>;

/// The resource manager of scenes: files whose names end in an extension of the scene loader
/// registry ("scn.xml" and "tmp.xml" by default). Its constructors (none, a file system, a file
/// system and a cache strategy), `IsFileSupported` and `GetSupportedExtensions` (the registry's
/// extensions, in registration order) are those of TTypedResourceManager.
class QUARVO_API TSceneManager
    : public TTypedResourceManager<TScene, SceneLoader::TSceneLoaderManager>
{
public:
    using TTypedResourceManager::TTypedResourceManager;

    /// The scene registered under `id`, or a new unloaded one registered now; null when `id` is
    /// not a scene file name, or when a resource of another kind is registered under it. Throws
    /// TResourceNotFoundException when the file does not exist.
    TSharedPtr<TScene> GetScene(const TFileID& id);
};

} // namespace Resource
} // namespace Quarvo

#endif
