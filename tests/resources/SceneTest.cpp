/*
 * Exercises scene saving and loading through TSceneManager, and the node and element classes
 * nested in TScene. Most tests build nodes with MakeNode and save them with the fixture's Save,
 * which writes through the fixture manager and returns the file's text. They then compare that
 * text, or reread it with Reload, which uses a separate manager so the scene comes from the file.
 * Describe turns a node tree into one line per node, so a saved tree and its reread copy compare
 * as string lists. Other tests cover locale-independent numbers, trees too deep for recursion, the
 * manager's extension rules and error messages, the shared loader registry, cloning, and element
 * lookups, pre-fill indexes and deletion.
 */
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/SceneLoader/XMLSceneLoader.h>
#include <Quarvo/Resource/core/ResourceNotFoundException.h>
#include <Quarvo/Resource/filesystem/RawFileSystem.h>
#include <Quarvo/Resource/resources/Scene.h>
#include <Quarvo/Resource/resources/SceneLoaderManager.h>
#include <Quarvo/Resource/resources/XML.h>
#include <Quarvo/System/StringConversion.h>

#include "Math/MathTestHelpers.h"
#include "TestSupport/CapturedLog.h"
#include "TestSupport/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace
{

using Math::Mat33;
using Math::TSrtTransform;
using Math::Vec3;
using MathTest::MatrixNear;
using SceneLoader::TSceneLoader;
using SceneLoader::TSceneLoaderManager;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using TAttribute = TScene::TAttribute;
using TElement = TScene::TElement;
using TNode = TScene::TNodeElement;

// Returns a mesh node allocated with new and not freed here; it is left to the scene or parent
// node it is added to, since the deletion tests show that a node frees its children and elements.
TNode* MakeNode(int index, const std::u16string& name, const Vec3& translation = Vec3())
{
    auto* node = new TNode();
    node->SetIndex(index);
    node->SetNodeName(name);
    node->SetType(u"Mesh");
    TSrtTransform transform;
    transform.translation = translation;
    transform.changed = true;
    node->SetTransform(transform);
    return node;
}

// Splits on '\n' with the newline dropped and no empty entry after a final newline; trailing
// spaces stay, which the expected "<Scale>1 1 1</Scale> " line needs.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

// One line per node in depth-first order: depth, index, name, type, user-defined properties.
void Describe(const std::vector<TNode*>& nodes, int depth, std::vector<std::string>& out)
{
    // Writes a node's line before recursing into its children at depth + 1, giving pre-order: for
    // Root{A{A1}, B} followed by Other it yields Root, A, A1, B, Other at depths 0, 1, 2, 1, 0.
    // Only a node's direct elements and their unquoted attributes go on its line, so elements
    // nested in elements are not compared.
    for (const TNode* node : nodes)
    {
        std::string line = std::to_string(depth) + " " + std::to_string(node->GetIndex()) + " " +
                           System::ToNarrow(node->GetNodeName()) + " " +
                           System::ToNarrow(node->GetType()) + " [" +
                           System::ToNarrow(node->GetUserDefinedProperties()) + "]";
        for (const TElement* element : node->GetElements())
        {
            line += " <" + System::ToNarrow(element->GetName());
            for (const TAttribute* attribute : element->GetAttributes())
            {
                line += " " + System::ToNarrow(attribute->GetName()) + "=" +
                        System::ToNarrow(attribute->GetValue());
            }
            line += ">" + System::ToNarrow(element->GetValue());
        }
        out.push_back(line);
        Describe(node->GetChildren(), depth + 1, out);
    }
}

std::vector<std::string> Describe(const std::vector<TNode*>& nodes)
{
    std::vector<std::string> out;
    Describe(nodes, 0, out);
    return out;
}

class SceneTest : public ::testing::Test
{
protected:
    // log is declared first, so it is built before and destroyed after every other member;
    // directory precedes fileSystem, so Root() exists when the file system is built, and the
    // manager shares that file system.
    SceneTest()
        : fileSystem(new TRawFileSystem(directory.Root())), manager(new TSceneManager(fileSystem))
    {
    }

    // Saves `nodes` as a new scene under `id` and returns the file's text.
    std::string Save(const std::vector<TNode*>& nodes, const std::string& id = "level.scn.xml")
    {
        TSharedPtr<TScene> scene(new TScene());
        scene->SetNodeElements(nodes);
        scene->Save(manager.Get(), id);
        // Reads the written file straight from the temporary directory, not through the file
        // system under test.
        return directory.Read(id);
    }

    // Reads `id` with a manager of its own and returns the scene, loaded.
    TSharedPtr<TScene> Reload(const std::string& id = "level.scn.xml")
    {
        TSharedPtr<TSceneManager> reader(new TSceneManager(fileSystem));
        TSharedPtr<TScene> scene = reader->GetScene(id);
        // The scene is returned still locked; none of the callers unlock it.
        scene->LoadLock();
        return scene;
    }

    Testing::TCapturedLog log;
    Testing::TTempDirectory directory;
    TSharedPtr<TFileSystem> fileSystem;
    TSharedPtr<TSceneManager> manager;
};

TEST_F(SceneTest, AnEmptySceneIsFiveLines)
{
    EXPECT_EQ(Save({}), "<?xml version=\"1.0\" ?>\n"
                        "<VerUzurovud Version=\"6.1\">\n"
                        "<SceneGraph>\n"
                        "</SceneGraph>\n"
                        "</VerUzurovud>\n");
    // The empty file still reads back, as a scene with no nodes.
    EXPECT_TRUE(Reload()->GetNodeElements().empty());
}

TEST_F(SceneTest, WritesANodeAsTheExporterDoes)
{
    TNode* box = MakeNode(0, u"Box01", Vec3(1, 2, 3));
    TNode* child = MakeNode(1, u"Lid");
    auto* light = new TElement(u"Light", u"on");
    light->AddAttribute(new TAttribute(u"Color", u"1 1 1"));
    light->AddAttribute(new TAttribute(u"Range", u"5"));
    child->AddElement(light);
    auto* group = new TElement(u"Group", u"g");
    group->AddElement(new TElement(u"A", u"x"));
    group->AddElement(new TElement(u"B"));
    child->AddElement(group);
    box->GetChildren().push_back(child);

    // The expected text shows each child written as its own Node after its parent's closing tag
    // and linked by ParentIndex (-1 at the top level), an identity rotation written as "0 -0 0",
    // attributes in the order added, an element's value before its child elements, and an element
    // with no value as an empty pair of tags.
    EXPECT_THAT(Lines(Save({box})), ElementsAreArray({
                                        "<?xml version=\"1.0\" ?>",
                                        "<VerUzurovud Version=\"6.1\">",
                                        "<SceneGraph>",
                                        "<Node Index=\"0\" Name=\"Box01\" ParentIndex=\"-1\" "
                                        "Type=\"Mesh\">",
                                        "<ObjectTransform>",
                                        "<Translation>1 2 3</Translation>",
                                        "<Rotation>0 -0 0</Rotation>",
                                        "<Scale>1 1 1</Scale> ",
                                        "</ObjectTransform>",
                                        "</Node>",
                                        "<Node Index=\"1\" Name=\"Lid\" ParentIndex=\"0\" "
                                        "Type=\"Mesh\">",
                                        "<ObjectTransform>",
                                        "<Translation>0 0 0</Translation>",
                                        "<Rotation>0 -0 0</Rotation>",
                                        "<Scale>1 1 1</Scale> ",
                                        "</ObjectTransform>",
                                        "<Light Color=\"1 1 1\" Range=\"5\">on</Light>",
                                        "<Group>g<A>x</A>",
                                        "<B></B>",
                                        "</Group>",
                                        "</Node>",
                                        "</SceneGraph>",
                                        "</VerUzurovud>",
                                    }));
}

TEST_F(SceneTest, WritesRotationsAsAnglesThatReadBackAsTheSameMatrix)
{
    const struct
    {
        float x, y, z;
    } cases[] = {{0.3f, -0.7f, 1.1f},
                 {-2.5f, 1.2f, -0.4f},
                 {0.0f, 1.5707964f, 0.8f},
                 {0.5f, 1.5707964f, 0.0f},
                 {0.4f, -1.5707964f, 0.9f}};
    std::vector<TNode*> nodes;
    std::vector<Math::Con3x3f> expected;
    for (const auto& c : cases)
    {
        TSrtTransform transform;
        // Rotation takes the y angle first, then x and z; the cases include quarter turns of
        // ±1.5707964 about y, where splitting a matrix into angles is not unique.
        transform.rotation = Mat33::Rotation(c.y, c.x, c.z);
        transform.changed = true;
        expected.push_back(transform.rotation);
        nodes.push_back(MakeNode(static_cast<int>(nodes.size()), u"R"));
        nodes.back()->SetTransform(transform);
    }
    const std::string text = Save(nodes);
    // A matrix whose m6 is -1 is a quarter turn about y: the first angle is written as 0.
    EXPECT_THAT(text, HasSubstr("<Rotation>0 1.5708 "));

    const TSharedPtr<TScene> scene = Reload();
    ASSERT_EQ(scene->GetNodeElements().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // Matrices rather than angles are compared, within 2e-5, because the angles are written
        // rounded, as the 1.5708 in the text shows.
        EXPECT_TRUE(
            MatrixNear(scene->GetNodeElements()[i]->GetTransform().rotation, expected[i], 2e-5f))
            << i;
    }
}

TEST_F(SceneTest, SavedTreesReadBackAsTheSameTree)
{
    // Indexes that are the depth-first positions, and indexes that are not: the tree comes back
    // the same either way.
    for (const bool depthFirstIndexes : {true, false})
    {
        const auto index = [&](int position)
        { return depthFirstIndexes ? position : 40 - position; };
        TNode* root = MakeNode(index(0), u"Root", Vec3(0.5f, -1.25f, 1e-3f));
        TNode* a = MakeNode(index(1), u"A");
        TNode* a1 = MakeNode(index(2), u"A1");
        TNode* b = MakeNode(index(3), u"B");
        TNode* other = MakeNode(index(4), u"Other");
        a->GetChildren().push_back(a1);
        root->GetChildren().push_back(a);
        root->GetChildren().push_back(b);
        b->SetUserDefinedProperties(u"first line\nsecond line");
        auto* light = new TElement(u"Light", u"on");
        light->AddAttribute(new TAttribute(u"Color", u"1 1 1"));
        light->AddAttribute(new TAttribute(u"Range", u"5"));
        a1->AddElement(light);
        TSrtTransform scaled;
        scaled.scale = 2.5f;
        scaled.changed = true;
        other->SetTransform(scaled);

        TSharedPtr<TScene> original(new TScene());
        original->SetNodeElements({root, other});
        original->Save(manager.Get(), "tree.scn.xml");
        const std::vector<std::string> before = Describe(original->GetNodeElements());
        // before[2] is A1, third in depth-first order after Root and A, and its line must show the
        // light element with both attributes.
        EXPECT_THAT(before[2], HasSubstr("<Light Color=1 1 1 Range=5>on"));

        const TSharedPtr<TScene> reloaded = Reload("tree.scn.xml");
        EXPECT_EQ(Describe(reloaded->GetNodeElements()), before) << depthFirstIndexes;
        const TNode& root2 = *reloaded->GetNodeElements()[0];
        // Compared exactly, so the written digits must read back as the very same floats, down to
        // 1e-3f.
        EXPECT_EQ(root2.GetTransform().translation, Vec3(0.5f, -1.25f, 1e-3f));
        EXPECT_EQ(reloaded->GetNodeElements()[1]->GetTransform().scale, 2.5f);
        // Takes the first pass's scene out of the fixture manager before the second pass saves
        // another scene under "tree.scn.xml".
        manager->RemoveResource(original);
    }
}

TEST_F(SceneTest, EscapesTextSoThatItReadsBack)
{
    TNode* node = MakeNode(0, u"a<b>&\"c\"");
    node->SetType(u"Tab\there\nline");
    node->SetUserDefinedProperties(u"x < y && y > \"z\"\r\nend");
    auto* element = new TElement(u"Note", u"<tag> & \"quote\"");
    element->AddAttribute(new TAttribute(u"Text", u"1 < 2 & \"3\""));
    node->AddElement(element);

    const std::string text = Save({node});
    // In attribute values, <, >, & and " become entities, and tab and line feed become character
    // references.
    EXPECT_THAT(text, HasSubstr("Name=\"a&lt;b&gt;&amp;&quot;c&quot;\""));
    EXPECT_THAT(text, HasSubstr("Type=\"Tab&#9;here&#10;line\""));
    // In element text, a carriage return becomes &#13; while the line feed after it is written as
    // is.
    EXPECT_THAT(text, HasSubstr("<UserDefinedProperties>x &lt; y &amp;&amp; y &gt; "
                                "&quot;z&quot;&#13;\nend</UserDefinedProperties>\n"));
    EXPECT_THAT(text, HasSubstr("<Note Text=\"1 &lt; 2 &amp; &quot;3&quot;\">&lt;tag&gt; &amp; "
                                "&quot;quote&quot;</Note>"));

    const TSharedPtr<TScene> scene = Reload();
    const TNode& read = *scene->GetNodeElements()[0];
    // Every escaped string reads back as the exact original.
    EXPECT_TRUE(read.GetNodeName() == u"a<b>&\"c\"");
    EXPECT_TRUE(read.GetType() == u"Tab\there\nline");
    EXPECT_TRUE(read.GetUserDefinedProperties() == u"x < y && y > \"z\"\r\nend");
    EXPECT_TRUE(read.GetElements()[0]->GetValue() == u"<tag> & \"quote\"");
    EXPECT_TRUE(read.GetElements()[0]->GetAttributes()[0]->GetValue() == u"1 < 2 & \"3\"");
}

TEST_F(SceneTest, WritesNumbersTheSameWayInAnyLocale)
{
    struct TCommaDecimal : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
        char do_thousands_sep() const override { return '.'; }
    };
    // Under this global locale, 1.5 would print as "1,5" and 12345 grouped as "12.345", so the
    // expected text shows that the writer does not use it.
    const std::locale previous = std::locale::global(std::locale(std::locale(), new TCommaDecimal));
    std::string text;
    // The try restores the previous global locale before rethrowing, so a failing save does not
    // leave later tests running under the comma locale.
    try
    {
        TNode* node = MakeNode(12345, u"A", Vec3(1.5f, 2000.0f, -3.25f));
        text = Save({node});
    }
    catch (...)
    {
        std::locale::global(previous);
        throw;
    }
    std::locale::global(previous);
    EXPECT_THAT(text, HasSubstr("<Node Index=\"12345\""));
    EXPECT_THAT(text, HasSubstr("<Translation>1.5 2000 -3.25</Translation>"));
}

TEST_F(SceneTest, DeepTreesAreWrittenAndDeletedWithoutRecursion)
{
    // Far deeper than a recursive writer (nodes, elements) or destructor (elements) could go on
    // a default stack.
    constexpr int NodeDepth = 40000;
    // 200000 nested elements hang from the last of 40000 chained nodes.
    constexpr int ElementDepth = 200000;
    TNode* root = MakeNode(0, u"N");
    TNode* last = root;
    for (int i = 1; i < NodeDepth; ++i)
    {
        TNode* child = MakeNode(i, u"N");
        last->GetChildren().push_back(child);
        last = child;
    }
    auto* element = new TElement(u"E");
    last->AddElement(element);
    for (int i = 1; i < ElementDepth; ++i)
    {
        auto* inner = new TElement(u"E");
        element->AddElement(inner);
        element = inner;
    }
    TSharedPtr<TScene> scene(new TScene());
    scene->SetNodeElements({root});
    scene->Save(manager.Get(), "deep.scn.xml");

    std::ifstream file(directory.Path() / "deep.scn.xml", std::ios::binary);
    // The last 200 bytes hold only closing tags: the end of the element chain, then those of the
    // node and the document.
    file.seekg(-200, std::ios::end);
    const std::string tail(std::istreambuf_iterator<char>(file), {});
    EXPECT_THAT(tail, ::testing::EndsWith("</E>\n</E>\n</Node>\n</SceneGraph>\n</VerUzurovud>\n"));
    // The element chain is written as ElementDepth "<E>" and as many "</E>\n": 8 bytes per
    // level; the last node's lines come just before it.
    file.clear();
    // Stepping back past the whole element chain, 8 * 200000 = 1600000 bytes, plus 400 more lands
    // on the last node's opening lines.
    file.seekg(-(8 * ElementDepth + 400), std::ios::end);
    std::string lastNode(400, '\0');
    file.read(lastNode.data(), 400);
    // The deepest node has index 39999, and its parent is 39998, the node before it in the chain.
    EXPECT_THAT(lastNode, HasSubstr("<Node Index=\"39999\" Name=\"N\" ParentIndex=\"39998\""));
    scene = nullptr; // deletes both chains
    // Also removes the manager's entry for the saved id.
    manager->RemoveResource(TFileID("deep.scn.xml"));
}

TEST_F(SceneTest, SetNodeElementsKeepsTheNodesItIsGivenAgain)
{
    TSharedPtr<TScene> scene(new TScene());
    TNode* a = MakeNode(0, u"A");
    TNode* b = MakeNode(1, u"B");
    scene->SetNodeElements({a, b});
    std::vector<TNode*> edited = scene->GetNodeElements();
    edited.erase(edited.begin()); // A goes, B stays
    edited.push_back(MakeNode(2, u"C"));
    // B is in both the old and the new list; the checks below show that it survives the second
    // call with its name intact.
    scene->SetNodeElements(edited);
    ASSERT_EQ(scene->GetNodeElements().size(), 2u);
    EXPECT_TRUE(scene->GetNodeElements()[0]->GetNodeName() == u"B");
    EXPECT_TRUE(scene->GetNodeElements()[1]->GetNodeName() == u"C");
}

TEST_F(SceneTest, ManagerRecognisesSceneFilesAndWrapsLoadErrors)
{
    EXPECT_THAT(TSceneManager::GetSupportedExtensions(), ElementsAre("scn.xml", "tmp.xml"));
    const struct
    {
        const char* id;
        bool supported;
    } cases[] = {{"levels/a.scn.xml", true}, {"levels/a.tmp.xml", true},
                 {"a.b.scn.xml", true},      {"levels/a.xml", false},
                 {"levels/scn.xml", false},  {"levels/a_scn.xml", false},
                 {"A.Scn.Xml", false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(TSceneManager::IsFileSupported(TFileID(c.id)), c.supported) << c.id;
    }

    // A version 6 file whose single Node is self-closing loads as one node.
    directory.Write("levels/a.tmp.xml", "<VerUzurovud Version=\"6\"><SceneGraph>" +
                                            std::string("<Node Index=\"0\" ParentIndex=\"-1\" "
                                                        "Name=\"A\" Type=\"Mesh\"/>") +
                                            "</SceneGraph></VerUzurovud>");
    TSharedPtr<TScene> scene = manager->GetScene("levels/a.tmp.xml");
    // Lookup ignores the case of the directory and stem, returning the same scene.
    EXPECT_EQ(manager->GetScene("Levels/A.tmp.xml"), scene);
    EXPECT_TRUE(scene->IsSavable());
    scene->LoadLock();
    EXPECT_EQ(scene->GetNodeElements().size(), 1u);
    scene->LoadUnlock();
    // Unload, once the lock is released, empties the node list.
    scene->Unload();
    EXPECT_TRUE(scene->GetNodeElements().empty());

    directory.Write("bad.scn.xml", "<Scene/>");
    try
    {
        // The loader's parse error is wrapped as "Error in loading file <id> (<inner message>)",
        // and the log records where it was rethrown.
        manager->GetScene("bad.scn.xml")->LoadLock();
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Error in loading file bad.scn.xml (Error in loading scene : "
                                   "XML parse error at line 1, column 9: Invalid element)");
    }
    EXPECT_THAT(log.Text(), HasSubstr("re-throwed at: resources/Scene.cpp "));
    // A missing file throws on lookup, while a name with an unsupported extension gives null.
    EXPECT_THROW(manager->GetScene("missing.scn.xml"), TResourceNotFoundException);
    EXPECT_FALSE(manager->GetScene("levels/a.xml"));
}

TEST_F(SceneTest, RegistryKeepsTheFirstLoaderForAnExtension)
{
    // A loader that claims "scn.xml" and parses nothing, registered in the shared singleton.
    class TOtherLoader : public TSceneLoader
    {
    public:
        TOtherLoader() { AddExtension("scn.xml"); }
        void LoadStream(std::istream&, std::vector<TNode*>&) override {}
    };
    TSceneLoaderManager& registry = TSceneLoaderManager::GetSingleton();
    const TSharedPtr<TSceneLoader> xml = registry.FindLoader("a.scn.xml");
    ASSERT_TRUE(dynamic_cast<SceneLoader::TXMLSceneLoader*>(xml.Get()) != nullptr);
    TSharedPtr<TSceneLoader> other(new TOtherLoader());
    registry.Register(other);
    // The first registered loader for "scn.xml" keeps answering, yet GetSupportedExtensions lists
    // the extensions of every registered loader, duplicates included.
    EXPECT_EQ(registry.FindLoader("a.scn.xml"), xml);
    EXPECT_THAT(TSceneManager::GetSupportedExtensions(),
                ElementsAre("scn.xml", "tmp.xml", "scn.xml"));
    // Unregistering puts the singleton back as later tests expect it, as the last check shows.
    registry.Unregister(other);
    EXPECT_THAT(TSceneManager::GetSupportedExtensions(), ElementsAre("scn.xml", "tmp.xml"));
}

TEST_F(SceneTest, CloneIsAnEmptySceneWithoutIdentifier)
{
    // Save returns the file's text, which is written back to the same file, so the manager reads a
    // scene with one node.
    directory.Write("a.scn.xml", Save({MakeNode(0, u"A")}, "a.scn.xml"));
    TSharedPtr<TScene> scene = manager->GetScene("a.scn.xml");
    scene->LoadLock();
    // Cloning a loaded scene gives a scene with no nodes, no file id and no manager.
    const TSharedPtr<TResource> clone = scene->Clone();
    const auto* copy = dynamic_cast<const TScene*>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetNodeElements().empty());
    EXPECT_TRUE(copy->GetFileID().str().empty());
    EXPECT_FALSE(copy->HasResourceManager());
}

TEST(SceneElementTest, LookupsTakeTheFirstExactMatchAmongDirectChildren)
{
    TElement root(u"Root");
    root.AddAttribute(new TAttribute(u"id", u"1"));
    root.AddAttribute(new TAttribute(u"id", u"2"));
    auto* child = new TElement(u"Child", u"c");
    child->AddElement(new TElement(u"Grandchild"));
    root.AddElement(child);

    // Attribute and element lookups take the first match and compare names exactly, so "ID" finds
    // nothing; they look only at direct children, so "Grandchild" is not found from root.
    EXPECT_TRUE(root.GetAttributeByName(u"id")->GetValue() == u"1");
    EXPECT_EQ(root.GetAttributeByName(u"ID"), nullptr);
    EXPECT_EQ(root.GetElementByName(u"Child"), child);
    EXPECT_EQ(root.GetElementByName(u"Grandchild"), nullptr);

    TNode node;
    TNode* first = MakeNode(0, u"First");
    TNode* renamed = MakeNode(1, u"Second");
    renamed->SetName(u"Door");
    node.GetChildren() = {first, renamed};
    // GetChildByName matches a child's element name, which is "Node" unless SetName changes it,
    // not the name set by SetNodeName, so "First" finds nothing.
    EXPECT_EQ(node.GetChildByName(u"Node"), first);
    EXPECT_EQ(node.GetChildByName(u"Door"), renamed);
    EXPECT_EQ(node.GetChildByName(u"First"), nullptr);
}

TEST(SceneElementTest, PreFillIndexesTurnIntoNodes)
{
    TNode a;
    TNode b;
    TNode c;
    const std::vector<TNode*> all = {&a, &b, &c};
    // holder is const, so the pre-fill list can change through a const node.
    const TNode holder;
    holder.AddPreFillNode(2);
    holder.AddPreFillNode(0);
    // Indexes resolve into `all` in the order they were added: 2 then 0 give c then a.
    holder.EvaluatePreFillNodes(all);
    EXPECT_THAT(holder.GetPreFillNodes(), ElementsAre(&c, &a));
    holder.EvaluatePreFillNodes(all); // nothing new to evaluate
    EXPECT_THAT(holder.GetPreFillNodes(), ElementsAre(&c, &a));

    holder.AddPreFillNode(1);
    holder.AddPreFillNode(3);
    // Index 3 is past the end of `all`, so evaluation throws std::out_of_range; neither 1 nor 3 is
    // added, and the list stays c, a.
    EXPECT_THROW(holder.EvaluatePreFillNodes(all), std::out_of_range);
    EXPECT_THAT(holder.GetPreFillNodes(), ElementsAre(&c, &a));
    holder.ClearPreFillNodes();
    // After clearing, evaluation finds no indexes and leaves the list empty.
    holder.EvaluatePreFillNodes(all);
    EXPECT_TRUE(holder.GetPreFillNodes().empty());
}

TEST(SceneElementTest, DeletingANodeDeletesItsWholeSubtreeOnce)
{
    // Static, so the local class can use it: a local class cannot capture the test's locals.
    static int alive = 0;
    struct TCounted : TElement
    {
        TCounted() : TElement(u"Counted") { ++alive; }
        ~TCounted() override { --alive; }
    };
    auto* root = new TNode();
    auto* child = new TNode();
    root->GetChildren().push_back(child);
    auto* element = new TCounted();
    element->AddElement(new TCounted());
    element->AddAttribute(new TAttribute(u"a", u"b"));
    child->AddElement(element);
    root->AddElement(new TCounted());
    EXPECT_EQ(alive, 3);
    delete root;
    // Reaching exactly 0 shows that each of the three counted elements, including the one nested
    // in an element of the child node, was deleted once.
    EXPECT_EQ(alive, 0);
}

TEST(SceneElementTest, NodesInsideElementsAreDeletedWithoutRecursion)
{
    // A chain that alternates between child elements and child nodes, far deeper than a
    // destructor that recursed at either step could go on a default stack, rooted in a plain
    // element of the XML tree.
    static int alive = 0;
    struct TCountedNode : TNode
    {
        TCountedNode() { ++alive; }
        ~TCountedNode() override { --alive; }
    };
    constexpr int Depth = 100000;
    // The root is a plain TXML::TElement, so deletion starts from the XML tree rather than from a
    // node.
    auto* root = new TXML::TElement(u"Root");
    TElement* element = root;
    for (int i = 0; i < Depth; ++i)
    {
        auto* node = new TCountedNode();
        // Each level adds a node as an element, a child node under it, and an element under that
        // child, from which the next level continues.
        element->AddElement(node);
        auto* child = new TCountedNode();
        node->GetChildren().push_back(child);
        element = new TElement(u"E");
        child->AddElement(element);
    }
    // Two counted nodes per level, 200000 in all.
    EXPECT_EQ(alive, 2 * Depth);
    delete root;
    EXPECT_EQ(alive, 0);
}

} // namespace
} // namespace Resource
} // namespace Quarvo
