#!/bin/bash
# Molecular surfaces, the whole command: the excluded surface of 1tii at
# 1200 x 900 side by side with PyMOL's show surface and ray at the same size
# and threads (water left out by both), and of a protein-like assembly of
# 10^5 atoms (copies of 1tii, bench/make_assembly.py) with its peak memory.
# Median wall seconds of alternating runs; every file is written in a
# temporary folder that is removed at the end.
#
# usage: bench/surfaces.sh [VEXIL]          (default: build/vexil)
# environment: RUNS=n (default 5), THREADS=n (default: every core),
#              PROTEIN=file (default /usr/share/pymol/data/demo/1tii.pdb, of Debian's pymol-data),
#              PYMOL=path (default /usr/bin/pymol, skipped when missing), ATOMS=n (default 100000)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
vexil=$(realpath "${1:-$root/build/vexil}")
runs=${RUNS:-5}
threads=${THREADS:-$(nproc)}
protein=${PROTEIN:-/usr/share/pymol/data/demo/1tii.pdb}
pymol=${PYMOL:-/usr/bin/pymol}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
wall() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

echo "$(basename "$protein"), $threads threads, load $(cut -d' ' -f1-3 /proc/loadavg)"
cat > "$tmp/pymol.pml" <<PML
load $protein, p
remove solvent
hide everything
show surface
set ray_trace_frames, 0
ray 1200, 900
png $tmp/pymol.png
PML
v=() p=()
for ((r = 0; r <= runs; ++r)); do
    a=$(wall "$vexil" render "$protein" --no-water --surface --size 1200x900 --threads "$threads" -o "$tmp/vexil.png")
    [ "$r" -gt 0 ] && v+=("$a")
    if [ -x "$pymol" ]; then
        b=$(PATH=/usr/bin:$PATH wall "$pymol" -cq -d "set max_threads, $threads" "$tmp/pymol.pml")
        [ "$r" -gt 0 ] && p+=("$b")
    fi
done
vm=$(printf '%s\n' "${v[@]}" | median)
if [ "${#p[@]}" -gt 0 ]; then
    pm=$(printf '%s\n' "${p[@]}" | median)
    printf 'ses 1200 x 900         vexil %6.2f s   PyMOL %6.2f s   ratio %.2f\n' "$vm" "$pm" "$(echo "$vm / $pm" | bc -l)"
else
    printf 'ses 1200 x 900         vexil %6.2f s\n' "$vm"
fi
"$vexil" render "$protein" --no-water --surface --size 1200x900 --threads "$threads" --stats -o "$tmp/v.png" 2>&1 |
    grep -E "surface|scene|trace|shade|whole"

/usr/bin/python3 "$here/make_assembly.py" "$protein" "$tmp/assembly.xyz" "${ATOMS:-100000}"
w=()
for ((r = 0; r < runs; ++r)); do
    w+=("$(wall "$vexil" render "$tmp/assembly.xyz" --surface --size 1200x900 --threads "$threads" -o "$tmp/a.png")")
done
printf 'assembly ses           vexil %6.2f s (load %s)\n' "$(printf '%s\n' "${w[@]}" | median)" "$(cut -d' ' -f1 /proc/loadavg)"
"$vexil" render "$tmp/assembly.xyz" --surface --size 1200x900 --threads "$threads" --stats -o "$tmp/a.png" 2>&1 |
    grep -E "surface|scene|whole"
