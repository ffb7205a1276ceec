# Imports every .glb of a directory into Blender, headless, and checks the hero's armature and
# walk against what qres reports. Run by check-exports.sh:
#   blender -b --factory-startup --python-exit-code 1 --python blender_check.py -- \
#       OUT_DIR SKELETON.json ANIMATION.json
import glob
import json
import os
import sys

import numpy

# Blender 3.4's glTF importer still uses numpy.bool, which newer numpy removed.
numpy.bool = bool

import bpy  # noqa: E402

out, skeleton_json, animation_json = sys.argv[sys.argv.index("--") + 1:]
skeleton = json.load(open(skeleton_json))["files"][0]
animation = json.load(open(animation_json))["files"][0]
failures = []


def load(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    result = bpy.ops.import_scene.gltf(filepath=path)
    if result != {"FINISHED"}:
        failures.append(f"{path}: import returned {result}")


for path in sorted(glob.glob(os.path.join(out, "*.glb"))):
    load(path)
    print(f"blender imported {path}")

# hero.glb: the hero's skeleton driven by its walk.
load(os.path.join(out, "hero.glb"))
armatures = [o for o in bpy.data.objects if o.type == "ARMATURE"]
if len(armatures) != 1:
    failures.append(f"hero.glb: {len(armatures)} armatures")
else:
    bones = armatures[0].data.bones
    names = [bone["name"] for bone in skeleton["bones"]]
    if sorted(b.name for b in bones) != sorted(names):
        failures.append(f"bones {[b.name for b in bones]} instead of {names}")
    for bone in skeleton["bones"]:
        parent = names[bone["parent"]] if bone["parent"] >= 0 else None
        actual = bones[bone["name"]].parent if bone["name"] in bones else None
        if (actual.name if actual else None) != parent:
            failures.append(f"bone {bone['name']}: parent {actual} instead of {parent}")

actions = [a for a in bpy.data.actions if "hero_walk" in a.name]
if len(actions) != 1:
    failures.append(f"actions {[a.name for a in bpy.data.actions]}: expected one hero_walk")
else:
    action = actions[0]
    scene = bpy.context.scene
    fps = scene.render.fps / scene.render.fps_base
    start, end = action.frame_range
    duration = (end - start) / fps
    if abs(duration - animation["duration"]) > 1.0 / fps:
        failures.append(f"duration {duration} s instead of {animation['duration']} s")
    # Translation (3), rotation (4) and scale (3) curves per bone.
    expected = 10 * animation["boneCount"]
    if len(action.fcurves) != expected:
        failures.append(f"{len(action.fcurves)} curves instead of {expected}")
    print(f"blender: action {action.name}: {duration} s, {len(action.fcurves)} curves")

for failure in failures:
    print(f"FAILED: {failure}")
sys.exit(1 if failures else 0)
