#!/usr/bin/env bash
# The cost of drawing bond orders: each scene drawn with every bond single
# (--bond-orders off) and with the orders found from its geometry
# (--bond-orders perceive), alternating, ROUNDS times; the median of each
# phase that --stats reports.  Scenes: 1hpv with its ligand (pymol-data's
# copy) and a 10^5-atom organic crystal (caffeine on a 9 A lattice, written
# here).  Everything is written under a temporary folder, removed at the end.
#
#     bench/bond_orders.sh [VEXIL] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vexil=${1:-$root/build/vexil}
rounds=${2:-9}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 - "$root/docs/molecules/caffeine.xyz" "$tmp/crystal.xyz" <<'PY'
import sys
lines = open(sys.argv[1]).read().split("\n")
n = int(lines[0])
atoms = [l.split() for l in lines[2:2 + n]]
mid = [sum(float(a[k]) for a in atoms) / n for k in (1, 2, 3)]
side = round((100000 / n) ** (1 / 3) + 0.5)
out = []
for i in range(side):
    for j in range(side):
        for k in range(side):
            if len(out) >= 100000:
                break
            for a in atoms:
                out.append(f"{a[0]} {float(a[1]) - mid[0] + 9 * i:.4f} {float(a[2]) - mid[1] + 9 * j:.4f} "
                           f"{float(a[3]) - mid[2] + 9 * k:.4f}")
open(sys.argv[2], "w").write(f"{len(out)}\n\n" + "\n".join(out) + "\n")
PY
scenes=("$tmp/crystal.xyz")
[ -f /usr/share/pymol/data/tut/1hpv.pdb ] && scenes=(/usr/share/pymol/data/tut/1hpv.pdb "${scenes[@]}")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for scene in "${scenes[@]}"; do
    for r in $(seq "$rounds"); do
        for mode in off perceive; do
            "$vexil" render "$scene" --bond-orders "$mode" -o "$tmp/p.png" --size 1200x900 -q --stats 2>&1 |
                awk -v m="$mode" '/stats: /{print m, $3, $4}'
        done
    done > "$tmp/$(basename "$scene").txt"
    echo "$(basename "$scene"): median seconds, single bonds / orders"
    /usr/bin/python3 - "$tmp/$(basename "$scene").txt" <<'PY'
import collections, statistics, sys
d = collections.defaultdict(list)
for line in open(sys.argv[1]):
    mode, phase, seconds = line.split()
    d[(phase, mode)].append(float(seconds))
for phase in ("bonds", "scene", "tree", "trace", "shade", "whole"):
    a, b = statistics.median(d[(phase, "off")]), statistics.median(d[(phase, "perceive")])
    print(f"  {phase:6} {a:7.3f} {b:7.3f}  x{b / a if a else float('nan'):.2f}")
PY
done
