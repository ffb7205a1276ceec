/*
 * Tests the XML scene loader through LoadStream. It covers reading Node elements with their name,
 * type and ObjectTransform, linking each node to a parent chosen by its ParentIndex, and keeping
 * other elements as user elements with attributes and text. It also checks that numbers parse to
 * the same floats as sscanf and that broken documents produce descriptive errors. Helper functions
 * build document text, and the fixture owns the top-level nodes the loader appends and deletes
 * them after each test. The captured log is read back to check what the loader reports when it
 * rethrows.
 */
#include <Quarvo/Math/Matrix.h>
#include <Quarvo/Resource/SceneLoader/XMLSceneLoader.h>

#include "Math/MathTestHelpers.h"
#include "TestSupport/CapturedLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quarvo
{
namespace Resource
{
namespace SceneLoader
{
namespace
{

using Math::Con3x3f;
using Math::Mat33;
using Math::TSrtTransform;
using Math::Vec3;
using MathTest::MatrixNear;
using MathTest::VecNear;
using System::TSharedPtr;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using TNode = TScene::TNodeElement;

// Builds a Node element with the given Index, ParentIndex and Name, a fixed Type of Mesh, and body
// inserted as its content.
std::string Node(int index, int parentIndex, const std::string& name, const std::string& body = "")
{
    return "<Node Index=\"" + std::to_string(index) + "\" ParentIndex=\"" +
           std::to_string(parentIndex) + "\" Name=\"" + name + "\" Type=\"Mesh\">\n" + body +
           "</Node>\n";
}

// Wraps nodes in the XML declaration, the document element carrying the Version attribute, and one
// SceneGraph element.
std::string Scene(const std::string& nodes, const std::string& version = "6.1")
{
    return "<?xml version=\"1.0\" ?>\n<VerUzurovud Version=\"" + version + "\">\n<SceneGraph>\n" +
           nodes + "</SceneGraph>\n</VerUzurovud>\n";
}

// An ObjectTransform with all three parts; by default the rotation is zero and the scale is one.
std::string Transform(const std::string& translation, const std::string& rotation = "0 0 0",
                      const std::string& scale = "1 1 1")
{
    return "<ObjectTransform>\n<Translation>" + translation + "</Translation>\n<Rotation>" +
           rotation + "</Rotation>\n<Scale>" + scale + "</Scale>\n</ObjectTransform>\n";
}

class XMLSceneLoaderTest : public ::testing::Test
{
protected:
    // Deletes every top-level node left in the list, through the TElement base type.
    ~XMLSceneLoaderTest() override
    {
        std::vector<TScene::TElement*> owned(nodes.begin(), nodes.end());
        for (TScene::TElement* node : owned)
        {
            delete node;
        }
    }

    // Loads `text`; returns the error message, empty on success.
    std::string Load(const std::string& text)
    {
        std::istringstream stream(text);
        try
        {
            // LoadStream appends to nodes and does not clear it; tests that load several times
            // clear the list themselves.
            loader->LoadStream(stream, nodes);
        }
        catch (const std::runtime_error& error)
        {
            // Only runtime_error is turned into a message; any other exception propagates and
            // fails the test.
            return error.what();
        }
        return std::string();
    }

    // Loads `text`, which must succeed, and returns its only top-level node.
    const TNode& LoadOne(const std::string& text)
    {
        const std::string error = Load(text);
        // EXPECT_EQ lets the test go on after a failed load, so the throw below keeps it from
        // dereferencing a node that is not there.
        EXPECT_EQ(error, "");
        if (nodes.size() != 1)
        {
            throw std::runtime_error("expected one top-level node");
        }
        return *nodes[0];
    }

    // Collects what the loader logs; the test for broken documents reads it back with Text().
    Testing::TCapturedLog log;
    // Each test gets a fresh loader.
    TSharedPtr<TXMLSceneLoader> loader{new TXMLSceneLoader()};
    std::vector<TNode*> nodes;
};

TEST_F(XMLSceneLoaderTest, ReadsANodeWithItsTransform)
{
    const TNode& node =
        LoadOne(Scene(Node(4, -1, "Box01", Transform("1 2 3", "0.3 -0.7 1.1", "2 3 4"))));
    EXPECT_EQ(node.GetIndex(), 4);
    EXPECT_TRUE(node.GetNodeName() == u"Box01");
    EXPECT_TRUE(node.GetType() == u"Mesh");
    EXPECT_TRUE(node.GetName() == u"Node");
    EXPECT_TRUE(node.GetUserDefinedProperties().empty());
    EXPECT_TRUE(node.GetElements().empty());
    EXPECT_TRUE(node.GetChildren().empty());

    const TSrtTransform& transform = node.GetTransform();
    EXPECT_EQ(transform.translation, Vec3(1, 2, 3));
    EXPECT_EQ(transform.scale, 2.0f); // only the first scale number counts
    // The loader sets changed, so the transform rebuilds its cache on first use.
    EXPECT_TRUE(transform.changed);
    // The angles are about x, y and z in text order: R = Rz Ry Rx.
    EXPECT_TRUE(MatrixNear(transform.rotation, Mat33::RotationZ(1.1f) * Mat33::RotationY(-0.7f) *
                                                   Mat33::RotationX(0.3f)));
    // The loader reports these two file extensions, in this order.
    EXPECT_THAT(loader->GetExtensions(), ::testing::ElementsAre("scn.xml", "tmp.xml"));
}

TEST_F(XMLSceneLoaderTest, PartsNotGivenKeepTheirDefaults)
{
    const std::string text =
        Scene(Node(0, -1, "A") +
              Node(1, -1, "B",
                   "<ObjectTransform><Rotation>1.5707963 0 0</Rotation></ObjectTransform>\n"));
    // Node A has no ObjectTransform at all, and node B has one that contains only a Rotation.
    ASSERT_EQ(Load(text), "");
    ASSERT_EQ(nodes.size(), 2u);
    const TSrtTransform defaults;
    EXPECT_EQ(nodes[0]->GetTransform().translation, defaults.translation);
    EXPECT_EQ(nodes[0]->GetTransform().scale, 1.0f);
    EXPECT_EQ(nodes[1]->GetTransform().translation, defaults.translation);
    // A quarter turn about x takes the y axis to the z axis.
    EXPECT_TRUE(VecNear(nodes[1]->GetTransform().rotation * Vec3(0, 1, 0), Vec3(0, 0, 1)));
}

TEST_F(XMLSceneLoaderTest, ParentIndexCountsNodesInDocumentOrder)
{
    // Index plays no part: N2's parent is the second Node element, N1.
    const std::string graph =
        Node(7, -1, "N0") + Node(3, 0, "N1") + Node(0, 1, "N2") + Node(9, 0, "N3");
    // A second SceneGraph continues the count.
    const std::string second = "</SceneGraph><SceneGraph>" + Node(5, 3, "N4");
    // ParentIndex 3 names the fourth Node read, N3, so N4 becomes its child even though it sits in
    // a different SceneGraph.
    ASSERT_EQ(Load(Scene(graph + second)), "");

    // Only N0 has ParentIndex -1, so it is the single top-level node, and children are kept in
    // document order: N1 before N3.
    ASSERT_EQ(nodes.size(), 1u);
    const TNode& n0 = *nodes[0];
    EXPECT_TRUE(n0.GetNodeName() == u"N0");
    ASSERT_EQ(n0.GetChildren().size(), 2u);
    const TNode& n1 = *n0.GetChildren()[0];
    const TNode& n3 = *n0.GetChildren()[1];
    EXPECT_TRUE(n1.GetNodeName() == u"N1");
    EXPECT_TRUE(n3.GetNodeName() == u"N3");
    ASSERT_EQ(n1.GetChildren().size(), 1u);
    EXPECT_TRUE(n1.GetChildren()[0]->GetNodeName() == u"N2");
    ASSERT_EQ(n3.GetChildren().size(), 1u);
    EXPECT_TRUE(n3.GetChildren()[0]->GetNodeName() == u"N4");
}

TEST_F(XMLSceneLoaderTest, RecordsUserElementsWithAttributesAndText)
{
    const TNode& node = LoadOne(Scene(
        Node(0, -1, "Lamp",
             "<Light Color=\"1 1 1\" Range=\"5\">on</Light>\n"
             "<UserDefinedProperties>castShadows = true\r\nlayer = 2\n</UserDefinedProperties>\n"
             "<Group><Item>a &amp; b</Item></Group>\n"
             "<Node Index=\"1\" ParentIndex=\"0\" Name=\"Inner\" Type=\"Mesh\"/>\n")));

    // The CR LF in the source comes out as a single LF, as XML line-end handling requires, and
    // UserDefinedProperties is stored as text rather than as an element.
    EXPECT_TRUE(node.GetUserDefinedProperties() == u"castShadows = true\nlayer = 2\n");
    EXPECT_TRUE(node.GetChildren().empty());
    // The three recorded elements are Light, Group and the inner Node, in document order.
    ASSERT_EQ(node.GetElements().size(), 3u);

    const TScene::TElement& light = *node.GetElements()[0];
    EXPECT_TRUE(light.GetName() == u"Light");
    EXPECT_TRUE(light.GetValue() == u"on");
    ASSERT_EQ(light.GetAttributes().size(), 2u);
    EXPECT_TRUE(light.GetAttributes()[0]->GetName() == u"Color");
    EXPECT_TRUE(light.GetAttributes()[0]->GetValue() == u"1 1 1");
    EXPECT_TRUE(light.GetAttributes()[1]->GetName() == u"Range");
    EXPECT_TRUE(light.GetAttributes()[1]->GetValue() == u"5");

    const TScene::TElement& group = *node.GetElements()[1];
    ASSERT_EQ(group.GetElements().size(), 1u);
    // The entity reference is decoded, and Item is recorded as a child element of Group.
    EXPECT_TRUE(group.GetElements()[0]->GetValue() == u"a & b");

    // A Node inside a Node is not a node but a user element of the outer one.
    const TScene::TElement& inner = *node.GetElements()[2];
    EXPECT_TRUE(inner.GetName() == u"Node");
    EXPECT_TRUE(inner.GetAttributeByName(u"Name")->GetValue() == u"Inner");
}

TEST_F(XMLSceneLoaderTest, UnrecordedElementsDoNotDisturbTheRestOfTheDocument)
{
    // Elements inside ObjectTransform, inside a value or inside UserDefinedProperties are not
    // recorded; their text stays part of the enclosing value, and everything after them is read
    // as if they were not there.
    const std::string body = "<ObjectTransform><Pivot>0 0 0</Pivot>"
                             "<Translation>1 2 3</Translation><Matrix><Row/></Matrix>"
                             "<Scale>2 2 2<Unit/></Scale></ObjectTransform>\n"
                             "<UserDefinedProperties><b>bold</b>tail</UserDefinedProperties>\n"
                             "<Tag>x</Tag>\n";
    ASSERT_EQ(Load(Scene(Node(0, -1, "A", body) + Node(1, 0, "B", "<Tag>y</Tag>"))), "");
    ASSERT_EQ(nodes.size(), 1u);
    const TNode& a = *nodes[0];
    // Translation and Scale are still read even though Pivot and Matrix come before or between
    // them, and "2 2 2" is read even though Unit follows it inside Scale.
    EXPECT_EQ(a.GetTransform().translation, Vec3(1, 2, 3));
    EXPECT_EQ(a.GetTransform().scale, 2.0f);
    // The text of the unrecorded b element joins the surrounding text, so "bold" and "tail" become
    // one value.
    EXPECT_TRUE(a.GetUserDefinedProperties() == u"boldtail");
    ASSERT_EQ(a.GetElements().size(), 1u);
    EXPECT_TRUE(a.GetElements()[0]->GetValue() == u"x");
    // B, with ParentIndex 0, still attaches to A after all the skipped elements.
    ASSERT_EQ(a.GetChildren().size(), 1u);
    EXPECT_TRUE(a.GetChildren()[0]->GetElements()[0]->GetValue() == u"y");
}

TEST_F(XMLSceneLoaderTest, GathersNumbersThatTheParserDeliversInPieces)
{
    // Character references and CDATA sections split a text into several parser calls.
    const TNode& node = LoadOne(
        Scene(Node(0, -1, "A",
                   "<ObjectTransform><Translation>1&#46;5 2&#32;3<![CDATA[.25]]></Translation>"
                   "<Scale>0<![CDATA[.]]>5 1 1</Scale></ObjectTransform>")));
    // The translation comes out as 1.5, 2 and 3.25, so the pieces are joined before parsing: the
    // first reference acts as the decimal point, the second as a separator, and the CDATA
    // continues the third number. The scale pieces likewise join into 0.5.
    EXPECT_EQ(node.GetTransform().translation, Vec3(1.5f, 2.0f, 3.25f));
    EXPECT_EQ(node.GetTransform().scale, 0.5f);
}

TEST_F(XMLSceneLoaderTest, ReadsNumbersAsScanfDoes)
{
    // Each text is also parsed by sscanf with "%f %f %f"; the load must succeed exactly when
    // sscanf reads three numbers, and must then give the same floats. For example, "1 2 3
    // trailing" still reads three numbers and must load, while "1 2" and "" read fewer and must
    // fail.
    const char* const texts[] = {
        "1 2 3",
        "  -1.5e2\t+2.25\n3",
        "1-2-3",
        "1.2.3 4",
        "1e 2 3",
        "1e+ 2 3",
        "1e5e 2 3",
        "1 2 3 trailing",
        "1 2 0x1p3",
        "1 2 1e40",
        "1 2 -1e-50",
        "1 2 1e-40",
        "inf -Infinity nan",
        "1,5 2 3",
        "1 2",
        "",
        "+-1 2 3",
        "1 2 .",
        "1 2 \u00A03", // a no-break space, which is not white space to scanf
        ".5 -.25 7.",
        "1 2 0.000000000000000000000000000000000000000000000000000000000000000000000001",
        "16777217 16777219 -33554435",
        // Each of these lies so close to a point halfway between two floats that its nearest
        // double is that point.
        "0.0001374772473354824 0.03861991874873638 -0.004639527993276715",
        "1.0000000596046448 1.00000005960464478 1.0000000596046447",
    };
    for (const char* text : texts)
    {
        // Zero starting values, which are only compared when sscanf reads all three numbers.
        float expected[3] = {0, 0, 0};
        const int count = std::sscanf(text, "%f %f %f", &expected[0], &expected[1], &expected[2]);
        // Load appends, so the nodes from the previous text are deleted first.
        for (TNode* node : nodes)
        {
            delete node;
        }
        nodes.clear();
        const std::string error = Load(Scene(Node(0, -1, "A",
                                                  std::string("<ObjectTransform><Translation>") +
                                                      text + "</Translation></ObjectTransform>")));
        // When sscanf reads fewer than three numbers, only the error message is checked; no node
        // values are compared.
        if (count != 3)
        {
            EXPECT_THAT(error, HasSubstr("Errors in local transform : translation")) << text;
            continue;
        }
        ASSERT_EQ(error, "") << text;
        const Vec3& t = nodes[0]->GetTransform().translation;
        const float actual[3] = {t.x, t.y, t.z};
        for (int i = 0; i < 3; ++i)
        {
            // NaN never equals itself, so a NaN is only checked with isnan.
            if (std::isnan(expected[i]))
            {
                EXPECT_TRUE(std::isnan(actual[i])) << text;
            }
            else
            {
                // Compared exactly rather than within a tolerance, because the cases aim at
                // rounding differences of a single float step.
                EXPECT_EQ(actual[i], expected[i]) << text << " number " << i;
            }
        }
    }
}

TEST_F(XMLSceneLoaderTest, ReadsRandomDecimalsToTheSameFloatsAsScanf)
{
    // Decimals of every length up to and past 2^53 and 22 fraction digits, around the limits of
    // exact arithmetic, where a shortcut would round differently from a full conversion.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> digitCount(1, 24);
    std::uniform_int_distribution<int> digit(0, 9);
    std::vector<std::string> numbers;
    std::string graph;
    for (int node = 0; node < 1000; ++node)
    {
        std::string translation;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Each number is negative with probability one half.
            std::string number = random() % 2 == 0 ? "-" : "";
            const int length = digitCount(random);
            // point can range from 0 to length: with length 3, point 0 gives ".ddd", and point 3
            // adds no dot because the loop ends first, giving the integer "ddd".
            const int point = std::uniform_int_distribution<int>(0, length)(random);
            for (int i = 0; i < length; ++i)
            {
                number += i == point ? "." : "";
                number += static_cast<char>('0' + digit(random));
            }
            numbers.push_back(number);
            translation += number + " ";
        }
        // All 1000 nodes are top-level and sit in one document, so a single Load reads them.
        graph += Node(node, -1, "N",
                      "<ObjectTransform><Translation>" + translation +
                          "</Translation></ObjectTransform>");
    }
    ASSERT_EQ(Load(Scene(graph)), "");
    ASSERT_EQ(nodes.size(), 1000u);
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        float expected = 0;
        ASSERT_EQ(std::sscanf(numbers[i].c_str(), "%f", &expected), 1);
        // Numbers were pushed three per node in x, y, z order, so number i belongs to node i / 3
        // and to axis i % 3.
        const Vec3& t = nodes[i / 3]->GetTransform().translation;
        const float actual = i % 3 == 0 ? t.x : i % 3 == 1 ? t.y : t.z;
        EXPECT_EQ(actual, expected) << numbers[i];
    }
}

TEST_F(XMLSceneLoaderTest, DescribesEveryBrokenDocument)
{
    const struct
    {
        const char* label;
        std::string text;
        const char* message;
    } cases[] = {
        {"version 6.2", Scene("", "6.2"), "File version is not supported"},
        {"version 5", Scene("", "5"), "File version is not supported"},
        {"other document element", "<Scene Version=\"6\"/>", "Invalid element"},
        {"other element in the document", "<VerUzurovud Version=\"6\"><Graph/></VerUzurovud>",
         "Invalid element"},
        {"other element in the graph", Scene("<Mesh/>"), "Invalid element"},
        {"parent not read yet", Scene(Node(0, 0, "A")), "Invalid ParentIndex"},
        {"parent index -2", Scene(Node(0, -1, "A") + Node(1, -2, "B")), "Invalid ParentIndex"},
        {"parent index past the nodes read", Scene(Node(0, -1, "A") + Node(1, 1, "B")),
         "Invalid ParentIndex"},
        {"short translation", Scene(Node(0, -1, "A", Transform("1 2"))),
         "Errors in local transform : translation"},
        {"short scale", Scene(Node(0, -1, "A", Transform("1 2 3", "0 0 0", "2"))),
         "Errors in local transform : scale"},
        {"empty rotation", Scene(Node(0, -1, "A", Transform("1 2 3", ""))),
         "Errors in local transform : rotation"},
        {"missing index", Scene("<Node ParentIndex=\"-1\" Name=\"A\" Type=\"Mesh\"/>"),
         "Missing attribute 'Index' in element 'Node'"},
        {"missing type", Scene("<Node Index=\"0\" ParentIndex=\"-1\" Name=\"A\"/>"),
         "Missing attribute 'Type' in element 'Node'"},
        {"malformed parent index",
         Scene("<Node Index=\"0\" ParentIndex=\"none\" Name=\"A\" Type=\"Mesh\"/>"),
         "Attribute 'ParentIndex' is not a valid integer: 'none'"},
    };
    // Every message must start with the same prefix, which includes a line number, and must
    // contain the message expected for its case.
    for (const auto& c : cases)
    {
        const std::string error = Load(c.text);
        EXPECT_THAT(error, StartsWith("Error in loading scene : XML parse error at line "))
            << c.label;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.label;
    }
    // The loader also logs where it caught and rethrew the exception.
    EXPECT_THAT(log.Text(), StartsWith("Exception is catched and re-throwed at: "
                                       "SceneLoader/XMLSceneLoader.cpp "));
}

TEST_F(XMLSceneLoaderTest, NodesReadBeforeAFailureStayInTheList)
{
    // A is top-level, B is A's child with one extra element, and C names parent 5 when only two
    // nodes have been read.
    const std::string error =
        Load(Scene(Node(0, -1, "A") + Node(1, 0, "B", "<Extra>1</Extra>") + Node(2, 5, "C")));
    EXPECT_THAT(error, HasSubstr("Invalid ParentIndex"));
    // A and B, complete before the failure, stay in the list with B linked to A and its Extra
    // element recorded; C is not added.
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0]->GetChildren().size(), 1u);
    EXPECT_EQ(nodes[0]->GetChildren()[0]->GetElements().size(), 1u);
}

} // namespace
} // namespace SceneLoader
} // namespace Resource
} // namespace Quarvo
