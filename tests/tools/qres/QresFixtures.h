#ifndef QUARVO_TESTS_TOOLS_QRES_QRESFIXTURES_H
#define QUARVO_TESTS_TOOLS_QRES_QRESFIXTURES_H

#include "TestSupport/AnimationFiles.h"
#include "TestSupport/TempDirectory.h"

#include <Quarvo/Resource.h>

#include <string>

namespace Quarvo
{
namespace Testing
{

/// A skeleton of three bones: "Root", and "Spine" and "Arm" both children of "Root".
inline const char* const kSkeletonXml =
    "<VerUzurovud Version=\"6\">\n<Animations>\n<Bones Count=\"3\">\n"
    "<Bone Name=\"Root\" ParentIndex=\"-1\"/>\n<Bone Name=\"Spine\" ParentIndex=\"0\"/>\n"
    "<Bone Name=\"Arm\" ParentIndex=\"0\"/>\n</Bones>\n"
    "<Transform><Translation>0 0 0</Translation></Transform>\n"
    "<Posture BoneCount=\"3\">\n<Bone><Translation>0 0 0</Translation></Bone>\n"
    "<Bone><Translation>0 1 0</Translation></Bone>\n"
    "<Bone><Translation>1 0 0</Translation></Bone>\n</Posture>\n</Animations>\n</VerUzurovud>\n";

/// A general animation of two frames at 4 fps with the tag "Hit" at frame 1.
inline const char* const kGeneralAnimationXml =
    "<VerUzurovud Version=\"6\"><Animations>"
    "<TransformAnimations FrameCount=\"2\" FrameRate=\"4\">"
    "<Key><Translation>1 2 3</Translation></Key>"
    "<Key><Translation>3 2 1</Translation></Key>"
    "</TransformAnimations><Note Frame=\"1\" Value=\"Hit\"/>"
    "</Animations></VerUzurovud>";

/// A version 6.1 skeletal animation at 10 fps: bones "Hips" (three keys) and "Spine" (two), an
/// offset translation (1, 2, 3) and the tag "Step" at frame 1.
inline std::string SkeletalAnimationBytes()
{
    Resource::TAnimationKey key;
    return TFileBytes()
        .HeaderText("VerUzurovud Version 6.1")
        .Float(1)
        .Float(2)
        .Float(3)
        .Float(0)
        .Float(0)
        .Float(0)
        .Float(1)
        .Int32(10)
        .UInt32(2)
        .BoneName(u"Hips")
        .BoneName(u"Spine")
        .UInt32(2)
        .UInt32(3)
        .Key(key)
        .Key(key)
        .Key(key)
        .UInt32(2)
        .Key(key)
        .Key(key)
        .UInt32(1)
        .Tag(1, "Step")
        .str();
}

/// Saves through the library a scene with a "Lamp" light (index 0, at (1, 2, 3), one user
/// element "Light" with a Colour attribute) holding a child "Bulb" mesh (index 1), as `name`.
inline void SaveScene(const TTempDirectory& directory, const std::string& name)
{
    using TNode = Resource::TScene::TNodeElement;
    System::TSharedPtr<Resource::TSceneManager> manager(new Resource::TSceneManager(
        System::TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory.Root()))));
    auto* lamp = new TNode();
    lamp->SetIndex(0);
    lamp->SetNodeName(u"Lamp");
    lamp->SetType(u"Light");
    Math::TSrtTransform transform;
    transform.translation = Math::Vec3(1, 2, 3);
    transform.changed = true;
    lamp->SetTransform(transform);
    auto* light = new Resource::TScene::TElement(u"Light", u"bright");
    light->AddAttribute(new Resource::TScene::TAttribute(u"Colour", u"red"));
    lamp->AddElement(light);
    auto* bulb = new TNode();
    bulb->SetIndex(1);
    bulb->SetNodeName(u"Bulb");
    bulb->SetType(u"Mesh");
    lamp->GetChildren().push_back(bulb);
    System::TSharedPtr<Resource::TScene> scene(new Resource::TScene());
    scene->SetNodeElements({lamp});
    scene->Save(manager.Get(), name);
}

/// Saves through the library a 4 x 3 terrain with cell size 2 and heights 0 to 20 as `name`,
/// its samples in `raw`.
inline void SaveTerrain(const TTempDirectory& directory, const std::string& name,
                        const std::string& raw)
{
    System::TSharedPtr<Resource::TTerrainManager> manager(new Resource::TTerrainManager(
        System::TSharedPtr<Resource::TFileSystem>(new Resource::TRawFileSystem(directory.Root()))));
    System::TSharedPtr<Resource::TTerrain> terrain(new Resource::TTerrain());
    terrain->SetCellSize(2.0f);
    terrain->SetRawFileID(raw);
    terrain->GetHeightField().Resize(Math::TSize(4, 3));
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            terrain->GetHeightField().SetValue(Math::TPoint(x, y), static_cast<float>(y * 10));
        }
    }
    terrain->Save(manager.Get(), name);
}

/// One file of every kind in `directory`: hero.skl.xml, walk.gan.xml, run.san, level.scn.xml
/// and hill.ted with hill.raw.
inline void WriteEveryKind(const TTempDirectory& directory)
{
    directory.Write("hero.skl.xml", kSkeletonXml);
    directory.Write("walk.gan.xml", kGeneralAnimationXml);
    directory.Write("run.san", SkeletalAnimationBytes());
    SaveScene(directory, "level.scn.xml");
    SaveTerrain(directory, "hill.ted", "hill.raw");
}

} // namespace Testing
} // namespace Quarvo

#endif
