#!/bin/bash
# A poster with the looks, side by side in one run: a protein drawn at 8K
# plain and with soft shadows, sky occlusion and an outline (median wall
# time of alternating runs, after a warm-up round), then the noise of the
# looks: the RMS difference, over every channel of every pixel, of the
# picture to one with 16 x the rays, beside the same for an older build's
# picture with the same options at --aa 1 (which casts the same rays a
# pixel) against its own reference with 16 x the rays.  The load of the
# machine is printed before and after; the pictures go to a temporary
# directory that is removed at the end.
#
# usage: bench/looks_poster.sh [VEXIL [OLD_VEXIL]]   (default: build/vexil; no old build: no comparison)
#
# environment:
#   MOLECULE=file  (default /usr/share/pymol/data/demo/1tii.pdb, of Debian's pymol-data)
#   SIZE=WxH       (default 7680x4320)   AA=n (default 3)   RUNS=n (default 3)
#   SOFT=n AO=n OUTLINE=w   the looks (default 4, 16, 2)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vexil=$(realpath "${1:-$here/../build/vexil}")
old=${2:+$(realpath "$2")}
molecule=${MOLECULE:-/usr/share/pymol/data/demo/1tii.pdb}
size=${SIZE:-7680x4320}
aa=${AA:-3}
runs=${RUNS:-3}
soft=${SOFT:-4} ao=${AO:-16} outline=${OUTLINE:-2}
python=/usr/bin/python3
looks=(--soft-shadows "$soft" --ao "$ao" --outline "$outline")
more=(--soft-shadows $((16 * soft)) --ao $((16 * ao)) --outline "$outline")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "$(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# wall seconds of one run of vexil render with the given options
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" -q -o "$tmp/picture.png"
    end=$(date +%s%N)
    awk -v n=$((end - start)) 'BEGIN {printf "%.2f\n", n / 1e9}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f\n", a / b}'; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

plain=() look=() before=()
seconds "$vexil" render "$molecule" --size "$size" --aa "$aa" > /dev/null
seconds "$vexil" render "$molecule" --size "$size" --aa "$aa" "${looks[@]}" > /dev/null
for _ in $(seq "$runs"); do
    plain+=("$(seconds "$vexil" render "$molecule" --size "$size" --aa "$aa")")
    look+=("$(seconds "$vexil" render "$molecule" --size "$size" --aa "$aa" "${looks[@]}")")
    [ -n "$old" ] && before+=("$(seconds "$old" render "$molecule" --size "$size" --aa "$aa" "${looks[@]}")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
l=$(printf '%s\n' "${look[@]}" | median)
echo "$size --aa $aa, median of $runs: plain $p s (${plain[*]}), ${looks[*]} $l s (${look[*]}): $(ratio "$l" "$p") x plain"
if [ -n "$old" ]; then
    b=$(printf '%s\n' "${before[@]}" | median)
    echo "  the old build with the same options: $b s (${before[*]}): $(ratio "$b" "$p") x this build's plain"
fi
echo "load after the timings: $(cut -d' ' -f1-3 /proc/loadavg)"

rms() {
    "$python" -c '
import sys
import numpy as np
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
a, b = (np.asarray(Image.open(f).convert("RGB")) for f in sys.argv[1:])
d = a.astype(np.int16) - b.astype(np.int16)
print(f"{np.sqrt(np.mean(d.astype(np.float64) ** 2)):.3f}")' "$1" "$2"
}
"$vexil" render "$molecule" --size "$size" --aa "$aa" "${looks[@]}" -q -o "$tmp/looks.png"
"$vexil" render "$molecule" --size "$size" --aa "$aa" "${more[@]}" -q -o "$tmp/reference.png"
echo "noise (RMS to 16 x the rays, 0..255): this build --aa $aa: $(rms "$tmp/looks.png" "$tmp/reference.png")"
if [ -n "$old" ]; then
    "$old" render "$molecule" --size "$size" --aa 1 "${looks[@]}" -q -o "$tmp/looks.png"
    "$old" render "$molecule" --size "$size" --aa 1 "${more[@]}" -q -o "$tmp/reference.png"
    echo "  the old build --aa 1: $(rms "$tmp/looks.png" "$tmp/reference.png")"
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
