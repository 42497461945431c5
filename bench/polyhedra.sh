#!/bin/bash
# Coordination polyhedra on a large oxide: rutile 20 x 20 x 40 (96 000
# atoms) at 1920 x 1080, --aa 3, with --polyhedra "element Ti" (32 000
# translucent octahedra) and without, on every core; median wall seconds of
# alternating runs and their ratio.  Files are written in a temporary folder
# removed at the end.
#
# usage: bench/polyhedra.sh [VEXIL]          (default: build/vexil)
# environment: RUNS=n (default 5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
vexil=$(realpath "${1:-$root/build/vexil}")
runs=${RUNS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/POSCAR" <<POSCAR
rutile TiO2
1.0
4.594 0 0
0 4.594 0
0 0 2.959
Ti O
2 4
Direct
0 0 0
0.5 0.5 0.5
0.3048 0.3048 0
0.6952 0.6952 0
0.8048 0.1952 0.5
0.1952 0.8048 0.5
POSCAR
echo "rutile 20 x 20 x 40: 96000 atoms; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
wall() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
common=("$tmp/POSCAR" --supercell 20,20,40 --size 1920x1080 --aa 3 -o "$tmp/out.png")
plain=() faces=()
for ((r = 0; r < runs; ++r)); do
    plain+=("$(wall "$vexil" render "${common[@]}")")
    faces+=("$(wall "$vexil" render "${common[@]}" --polyhedra "element Ti")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
f=$(printf '%s\n' "${faces[@]}" | median)
printf 'without polyhedra  %6.2f s\nwith polyhedra     %6.2f s\nratio              %6.2f x\n' "$p" "$f" "$(echo "$f / $p" | bc -l)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
