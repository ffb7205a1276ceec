#!/usr/bin/env bash
# Draws plots of the sample animations with `qres sample --plot` and has librsvg's rsvg-convert
# render each one to PNG: it must accept the SVG and give a picture of the SVG's size whose
# curves, text and markers cover a fair share of it.
# Usage: check-plots.sh QRES OUT_DIR
# Exits 77 (skipped) when rsvg-convert is not installed (scripts/install-deps.sh installs it),
# unless the environment variable CI is set.
set -euo pipefail
qres=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
data="$(cd "${here}/../../.." && pwd)/examples/data"

if ! command -v rsvg-convert >/dev/null; then
    # CI installs every dependency: there a missing renderer is a failure, not a skip.
    if [ -n "${CI:-}" ]; then
        echo "FAILED: rsvg-convert is not installed (librsvg2-bin; run scripts/install-deps.sh)"
        exit 1
    fi
    echo "SKIPPED: rsvg-convert is not installed (librsvg2-bin; run scripts/install-deps.sh)"
    exit 77
fi

rm -rf "${out}"
mkdir -p "${out}"
plot() {
    local name=$1
    shift
    "${qres}" sample "$@" --plot "${out}/${name}.svg" >/dev/null
    rsvg-convert -o "${out}/${name}.png" "${out}/${name}.svg"
    python3 "${here}/check-plot-png.py" "${out}/${name}.svg" "${out}/${name}.png"
}
plot hero_walk-LeftArm "${data}/hero_walk.san" --bone LeftArm --time 0.25
plot hero_walk-euler "${data}/hero_walk.san.xml" --bone LeftArm --euler --time 0.7
plot hero_walk-all "${data}/hero_walk.san"
plot door "${data}/door.gan" --time 0.5
plot door-euler "${data}/door.gan" --euler
echo "plots: every SVG renders"
