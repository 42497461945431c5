#!/bin/bash
# Reading speed of the formats, the whole command each time:
#  - a protein as mmCIF against the same protein as PDB (the mmCIF written
#    from the PDB file here; the goal: within 1.5 times the PDB run);
#  - a million-atom XYZ file gzip-compressed against the plain file plus
#    zcat's time for the same bytes (the goal: within that sum).
# Runs alternate between the commands (after one warm-up round) and the
# median wall time of each is printed; everything is written in a temporary
# directory that is removed at the end.
#
# usage: bench/formats.sh [VEXIL]     (default: build/vexil)
#
# environment:
#   RUNS=n     runs per command (default 7)
#   PDB=file   the protein (default 1tii of Debian's pymol-data)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
vexil=$(realpath "${1:-$(dirname "$here")/build/vexil}")
runs=${RUNS:-7}
pdb=${PDB:-/usr/share/pymol/data/demo/1tii.pdb}
[ -r "$pdb" ] || { echo "$0: no $pdb (Debian package pymol-data, or give PDB=file)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The PDB file's atoms as an mmCIF _atom_site table, cell and models kept.
python3 - "$pdb" "$tmp/protein.cif" <<'PY'
import sys
src, dst = sys.argv[1], sys.argv[2]
tags = ["group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id", "label_asym_id",
        "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv",
        "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"]
rows, cell, model = [], None, 1
for line in open(src):
    rec = line[:6].strip()
    if rec == "MODEL":
        model = int(line[10:14])
    elif rec == "CRYST1":
        cell = line[6:54].split()
    elif rec in ("ATOM", "HETATM"):
        name = line[12:16].strip()
        name = '"%s"' % name if "'" in name else name
        seq = line[22:26].strip()
        rows.append(" ".join([rec, str(len(rows) + 1), line[76:78].strip() or "?", name, line[16].strip() or ".",
                              line[17:20].strip(), line[21].strip() or ".", seq, line[26].strip() or "?",
                              line[30:38].strip(), line[38:46].strip(), line[46:54].strip(),
                              line[54:60].strip() or "1", line[60:66].strip() or "0", seq,
                              line[21].strip() or ".", str(model)]))
with open(dst, "w") as out:
    out.write("data_PROTEIN\n#\n")
    if cell:
        for key, value in zip(["length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"], cell):
            out.write("_cell.%s %s\n" % (key, value))
    out.write("#\nloop_\n" + "".join("_atom_site.%s\n" % t for t in tags) + "\n".join(rows) + "\n#\n")
PY

# A million atoms on a jittered lattice, C H O N in turn.
python3 - "$tmp/big.xyz" <<'PY'
import random, sys
random.seed(1)
with open(sys.argv[1], "w") as out:
    out.write("1000000\na million atoms\n")
    for i in range(100):
        lines = []
        for j in range(100):
            for k in range(100):
                lines.append("%s %.5f %.5f %.5f\n" % ("CHON"[(i + j + k) % 4], i * 1.5 + random.random() * 0.1,
                                                     j * 1.5 + random.random() * 0.1, k * 1.5 + random.random() * 0.1))
        out.write("".join(lines))
PY
gzip -k "$tmp/big.xyz"

python3 - "$tmp" "$runs" "$vexil" "$pdb" <<'PY'
import statistics, subprocess, sys, time
tmp, runs, vexil, pdb = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
small = ["--size", "64x48", "--aa", "1", "-q"]
commands = {
    "pdb": [vexil, "render", pdb, "-q", "-o", f"{tmp}/p.png"],
    "mmcif": [vexil, "render", f"{tmp}/protein.cif", "-q", "-o", f"{tmp}/c.png"],
    "xyz": [vexil, "render", f"{tmp}/big.xyz", *small, "-o", f"{tmp}/x.ppm"],
    "xyz.gz": [vexil, "render", f"{tmp}/big.xyz.gz", *small, "-o", f"{tmp}/g.ppm"],
    "zcat": ["sh", "-c", f"zcat {tmp}/big.xyz.gz > /dev/null"],
}
times = {name: [] for name in commands}
for round in range(runs + 1):
    for name, cmd in commands.items():
        start = time.perf_counter()
        subprocess.run(cmd, check=True)
        if round > 0:
            times[name].append(time.perf_counter() - start)
median = {name: statistics.median(t) for name, t in times.items()}
same = lambda a, b: open(f"{tmp}/{a}", "rb").read() == open(f"{tmp}/{b}", "rb").read()
print(f"median wall seconds of {runs} alternating runs")
for name in commands:
    print(f"  {name:8s} {median[name]:7.3f}")
ratio = median["mmcif"] / median["pdb"]
print(f"mmCIF / PDB: {ratio:.2f} (goal <= 1.5), same picture: {same('p.png', 'c.png')}")
bound = median["xyz"] + median["zcat"]
print(f"xyz.gz {median['xyz.gz']:.3f} s against xyz + zcat {bound:.3f} s (goal: within), "
      f"same picture: {same('x.ppm', 'g.ppm')}")
PY
