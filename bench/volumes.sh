#!/bin/bash
# Isosurfaces of a large grid, the whole command side by side with PyMOL:
# a 200^3 cube of benzene's HOMO (both phases, written by
# docs/molecules/make_volumes.py) at 1920 x 1080, vexil --aa 3 against PyMOL's
# load, two isosurfaces and ray with antialias 2, on every core and pinned
# to two (taskset); then the looks' cost with the grid and without it, and
# the memory the grid adds.  Median wall seconds of alternating runs; every
# file is written in a temporary folder that is removed at the end.
#
# usage: bench/volumes.sh [VEXIL]          (default: build/vexil)
# environment: RUNS=n (default 5), POINTS=n (default 200), PYMOL=path
#              (default: pymol on /usr/bin, skipped when missing)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
vexil=$(realpath "${1:-$root/build/vexil}")
runs=${RUNS:-5}
points=${POINTS:-200}
pymol=${PYMOL:-/usr/bin/pymol}
cores=$(nproc)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 "$root/docs/molecules/make_volumes.py" "$tmp" --points "$points" --only homo
cube=$tmp/benzene_homo.cube
echo "grid: $points^3 points, $(($(stat -c %s "$cube") / 1000000)) MB of text; $cores cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# Wall seconds of one run of the command.
wall() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

cat > "$tmp/pymol.pml" <<PML
load $cube, homo
isosurface positive, homo, 0.02
isosurface negative, homo, -0.02
set antialias, 2
viewport 1920, 1080
ray 1920, 1080
png $tmp/pymol.png
PML

side_by_side() {  # label, taskset prefix..., then threads
    local label=$1 threads=$2
    shift 2
    local v=() p=()
    for ((r = 0; r <= runs; ++r)); do
        local a b
        a=$(wall "$@" "$vexil" render "$cube" --iso +0.02,-0.02 --size 1920x1080 --aa 3 --threads "$threads" \
            -o "$tmp/vexil.png")
        [ "$r" -gt 0 ] && v+=("$a")
        if [ -x "$pymol" ]; then
            b=$(PATH=/usr/bin:$PATH wall "$@" "$pymol" -cq -d "set max_threads, $threads" "$tmp/pymol.pml")
            [ "$r" -gt 0 ] && p+=("$b")
        fi
    done
    local vm pm
    vm=$(printf '%s\n' "${v[@]}" | median)
    if [ "${#p[@]}" -gt 0 ]; then
        pm=$(printf '%s\n' "${p[@]}" | median)
        printf '%-22s vexil %6.2f s   PyMOL %6.2f s   ratio %.2f\n' "$label" "$vm" "$pm" "$(echo "$vm / $pm" | bc -l)"
    else
        printf '%-22s vexil %6.2f s\n' "$label" "$vm"
    fi
}

side_by_side "$cores threads" "$cores"
side_by_side "2 cores (taskset)" 2 taskset -c 0,1

# Where vexil's time goes, and its peak memory, with the grid and without.
"$vexil" render "$cube" --iso +0.02,-0.02 --size 1920x1080 --aa 3 --stats -o "$tmp/v.png" 2>&1 | grep -E "read|trace|shade|whole"
"$vexil" render "$cube" --size 1920x1080 --aa 3 --stats -o "$tmp/m.png" 2>&1 | grep -E "whole" | sed 's/whole/whole without the grid/'
echo "float bytes of the grid: $((points * points * points * 4 / 1000000)) MB"

# --look paper against plain, with the grid and without.
looks() {  # options...
    local plain paper
    plain=$(for ((r = 0; r < runs; ++r)); do wall "$vexil" render "$cube" "$@" --size 1920x1080 -o "$tmp/l.png"; done | median)
    paper=$(for ((r = 0; r < runs; ++r)); do wall "$vexil" render "$cube" "$@" --size 1920x1080 --look paper -o "$tmp/l.png"; done | median)
    echo "$plain $paper"
}
read -r gp gq <<< "$(looks --iso +0.02,-0.02)"
read -r mp mq <<< "$(looks)"
printf 'paper/plain: with the grid %.2f (%.2f / %.2f s), without %.2f (%.2f / %.2f s): %.2f x\n' \
    "$(echo "$gq / $gp" | bc -l)" "$gq" "$gp" "$(echo "$mq / $mp" | bc -l)" "$mq" "$mp" \
    "$(echo "($gq / $gp) / ($mq / $mp)" | bc -l)"
