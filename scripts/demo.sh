#!/usr/bin/env bash
# Installs what is missing, builds the library and qres (release, in build/demo), then shows
# qres at work on the sample data in examples/data: a check of the whole directory, a look into
# a few files, a sampled animation and a picture of the terrain.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${QUARVO_JOBS:-2}
build=build/demo
data=examples/data

./scripts/install-deps.sh

echo "==> building in ${build}"
cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARVO_BUILD_TESTS=OFF \
    -DQUARVO_BUILD_TOOLS=ON -DQUARVO_BUILD_EXAMPLES=ON >/dev/null
cmake --build "${build}" -j "${jobs}" -- --quiet
qres="${root}/${build}/tools/qres/qres"

run() {
    echo
    echo "\$ qres $*"
    "${qres}" "$@"
}

has_command() {
    "${qres}" --help | grep -qE "^  $1 "
}

if has_command check && has_command info; then
    # The broken/ folder is there on purpose: check reports it and exits 1.
    run check "${data}" || echo "(exit $?: the files under broken/ are meant to fail)"
    run info "${data}/hero.skl.xml" "${data}/hero_walk.san" "${data}/island.ted"
    # coin.gan exists only inside res.pakz; the directory fallback serves it.
    run info "${data}/coin.gan"
else
    echo
    echo "(qres check and qres info are not part of this build; skipping them)"
fi

run sample "${data}/hero_walk.san" --time 0.25 --bone LeftArm
out="${root}/${build}/out"
mkdir -p "${out}"
run sample "${data}/hero_walk.san" --bone LeftArm --time 0.25 --plot "${out}/hero_walk.svg"
run sample "${data}/door.gan" --euler --plot "${out}/door.svg"
run render "${data}/island.ted" --scale 8 -o "${out}/island.png"
run export "${data}/hero.skl.xml" "${data}/hero_walk.san" -o "${out}/hero.glb"

echo
echo "==> ./${build}/examples/quarvo-tour ${data}"
"${root}/${build}/examples/quarvo-tour" "${data}"

echo
echo "Terrain picture: ${out}/island.png"
echo "Animation plots: ${out}/hero_walk.svg, ${out}/door.svg (Euler angles)"
echo "glTF of the hero: ${out}/hero.glb (open it in any glTF viewer)"
