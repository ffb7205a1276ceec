#!/usr/bin/env bash
# Exports every resource file of examples/data with qres, one asset per file plus one asset
# holding them all, then has a third-party reader open each result:
#   validator  the Khronos glTF validator: 0 errors and 0 warnings
#   assimp     `assimp info` reads every .glb
#   blender    Blender imports every .glb headless; the armature's bones and parents, the
#              action's duration and number of curves match what qres reports
# Usage: check-exports.sh validator|assimp|blender QRES OUT_DIR
# Exits 77 (skipped) when the reader is not installed.
set -euo pipefail
check=$1
qres=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${here}/../.." && pwd)
data="${root}/examples/data"

case "${check}" in
validator)
    if [ ! -d "${root}/node_modules/gltf-validator" ]; then
        echo "SKIPPED: gltf-validator is not installed (run npm ci in ${root})"
        exit 77
    fi
    ;;
assimp | blender)
    if ! command -v "${check}" >/dev/null; then
        echo "SKIPPED: ${check} is not installed"
        exit 77
    fi
    ;;
*)
    echo "unknown check ${check}" >&2
    exit 2
    ;;
esac

rm -rf "${out}"
mkdir -p "${out}"
inputs=()
for file in "${data}"/*; do
    case "${file}" in
    *.skl.xml | *.san | *.san.xml | *.gan | *.gan.xml | *.scn.xml | *.ted) inputs+=("${file}") ;;
    esac
done
for file in "${inputs[@]}"; do
    name=$(basename "${file}")
    "${qres}" export "${file}" -o "${out}/${name}.glb"
    "${qres}" export "${file}" -o "${out}/${name}.gltf"
done
# Every file in one asset, the animations on the hero's skeleton.
"${qres}" export "${inputs[@]}" -o "${out}/all.glb"
"${qres}" export "${inputs[@]}" -o "${out}/all.gltf"
"${qres}" export "${data}/hero_walk.san" --skeleton "${data}/hero.skl.xml" -o "${out}/hero.glb"
"${qres}" export "${data}/island.ted" --terrain-step 5 -o "${out}/island-step5.glb"

case "${check}" in
validator)
    node "${here}/validate.js" "${out}"/*.glb "${out}"/*.gltf
    ;;
assimp)
    for file in "${out}"/*.glb; do
        if ! assimp info "${file}" >"${file}.assimp.txt" 2>&1; then
            cat "${file}.assimp.txt"
            echo "FAILED: assimp cannot read ${file}"
            exit 1
        fi
        echo "assimp read ${file}"
    done
    ;;
blender)
    expected="${out}/expected.txt"
    : >"${expected}"
    "${qres}" info --json "${data}/hero.skl.xml" >"${out}/hero.skl.json"
    "${qres}" info --json "${data}/hero_walk.san" >"${out}/hero_walk.json"
    blender -b --factory-startup --python-exit-code 1 \
        --python "${here}/blender_check.py" -- "${out}" "${out}/hero.skl.json" \
        "${out}/hero_walk.json"
    ;;
esac
echo "${check}: all exports passed"
