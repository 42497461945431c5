#!/usr/bin/env bash
# Trajectories and movies side by side, on this machine:
#   bench/trajectories.sh [VEXIL]   (default build/vexil; Debian's python3 with MDAnalysis, ffmpeg)
# 1. A 5000-atom, 1000-frame XTC (waters, written by MDAnalysis) to a 1280 x 720
#    MP4 with --aa 2: frames a second end to end, and the encoder's share of
#    the run's CPU time (the same run to PNG pictures, less).
# 2. The way before native trajectories, on 300 of its frames: MDAnalysis
#    writes the frames as XYZ, vexil draws a PNG a frame, ffmpeg makes the MP4.
# 3. Reading the XTC: vexil's reader (--stats' read phase, every frame
#    decoded) against MDAnalysis's reader (every frame's positions).
# 4. A library of 2000 small molecules at 256 x 256: one process on every
#    core against as many single-thread shards.
# PARTS="2 3" runs only those parts.  Everything runs in a temporary folder,
# removed at the end.
set -euo pipefail
vexil=$(realpath "${1:-build/vexil}")
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
parts=" ${PARTS:-1 2 3 4} "
want() { [[ "$parts" == *" $1 "* ]]; }
echo "load before: $(uptime | sed 's/.*load average: //')  cores: $cores"
cd "$work"
seconds() {  # fails the benchmark when the command fails
    local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
cpu_of() { /usr/bin/time -f "%U %S %e" "$@" 2>&1 >/dev/null | tail -1; }

"$python" - <<'PY' 2>/dev/null
import warnings; warnings.filterwarnings("ignore")
import numpy as np, MDAnalysis as mda
n, frames = 5001, 1000
rng = np.random.default_rng(3)
u = mda.Universe.empty(n, n_residues=n // 3, atom_resindex=np.arange(n) // 3, trajectory=True)
u.add_TopologyAttr("name", ["OW", "HW1", "HW2"] * (n // 3))
u.add_TopologyAttr("resname", ["SOL"] * (n // 3))
u.add_TopologyAttr("resid", np.arange(1, n // 3 + 1))
side = 37.0
o = rng.uniform(0, side, (n // 3, 3))
def place(o):
    p = np.empty((n, 3)); p[0::3] = o; p[1::3] = o + [0.96, 0, 0]; p[2::3] = o + [-0.24, 0.93, 0]
    return p.astype(np.float32)
u.dimensions = [side, side, side, 90, 90, 90]
u.atoms.positions = place(o)
u.atoms.write("top.gro")
with mda.Writer("run.xtc", n) as w:
    for f in range(frames):
        o = o + rng.normal(0, 0.05, o.shape)
        u.atoms.positions = place(o)
        w.write(u.atoms)
PY
common=(--size 1280x720 --aa 2 -q)

if want 1; then
echo "== 1. 1000 frames of 5001 atoms, XTC to a 1280 x 720 MP4, --aa 2"
read -r u s e < <(cpu_of "$vexil" render top.gro run.xtc --frames all -o run.mp4 "${common[@]}")
mkdir png
read -r pu ps pe < <(cpu_of "$vexil" render top.gro run.xtc --frames all -o png/%04d.ppm "${common[@]}")
echo "movie: $e s wall, $(echo "scale=1; 1000 / $e" | bc) frames/s; CPU $(echo "$u + $s" | bc) s"
echo "pictures (PPM) instead: $pe s wall, CPU $(echo "$pu + $ps" | bc) s"
echo "encoding's share of the movie run's CPU: $(echo "scale=3; ($u + $s - $pu - $ps) / ($u + $s)" | bc)"
rm -rf png
fi

if want 2; then
echo "== 2. the way before, 300 frames: MDAnalysis to XYZ, a PNG a frame, ffmpeg"
mkdir old
t_mda=$(seconds "$python" -c "
import warnings; warnings.filterwarnings('ignore')
import MDAnalysis as mda
u = mda.Universe('top.gro', 'run.xtc')
u.add_TopologyAttr('elements', [n[0] for n in u.atoms.names])
with mda.Writer('old/run.xyz', u.atoms.n_atoms) as w:
    for ts in u.trajectory[:300]: w.write(u.atoms)")
t_png=$(seconds "$vexil" render old/run.xyz --frames all -o old/%05d.png "${common[@]}")
t_ff=$(seconds ffmpeg -y -v error -framerate 24 -i old/%05d.png -pix_fmt yuv420p -c:v libx264 old/run.mp4)
t_new=$(seconds "$vexil" render top.gro run.xtc --frames 0:300 -o new.mp4 "${common[@]}")
echo "before: MDAnalysis $t_mda s + PNGs $t_png s + ffmpeg $t_ff s = $(echo "$t_mda + $t_png + $t_ff" | bc) s"
echo "now: $t_new s"
fi

if want 3; then
echo "== 3. reading the XTC (1000 frames, every frame decoded)"
v_read=$("$vexil" render top.gro run.xtc --frames all -o tiny%d.ppm --size 8x8 --aa 1 -q --stats 2>&1 |
         awk '/stats: read/ { print $4 }')
m_read=$("$python" -c "
import warnings, time; warnings.filterwarnings('ignore')
import MDAnalysis as mda
u = mda.Universe('top.gro', 'run.xtc')
t = time.perf_counter()
for ts in u.trajectory: ts.positions.sum()
print(round(time.perf_counter() - t, 3))" 2>/dev/null)
echo "vexil read phase: $v_read s (both passes, $(echo "scale=3; $v_read / 2" | bc) s a pass); MDAnalysis: $m_read s (one pass)"
rm -f tiny*.ppm
fi

if want 4; then
echo "== 4. 2000 small molecules at 256 x 256: one process on $cores threads against $cores one-thread shards"
"$python" - <<'PY'
import numpy as np
rng = np.random.default_rng(5)
out = []
for k in range(2000):
    n = int(rng.integers(8, 30))
    z = rng.choice([1, 6, 6, 6, 7, 8, 16], n)
    p = np.cumsum(rng.normal(0, 0.9, (n, 3)), axis=0)
    out.append(f"{n}\nmolecule {k}\n" + "\n".join(f"{a} {x:.3f} {y:.3f} {w:.3f}" for a, (x, y, w) in zip(z, p)))
open("library.xyz", "w").write("\n".join(out) + "\n")
PY
mkdir one many
t_one=$(seconds "$vexil" render library.xyz --frames all -o one/%04d.png --size 256x256 -q)
t0=$(date +%s.%N)
for i in $(seq 0 $((cores - 1))); do
    "$vexil" render library.xyz --frames all --shard "$i/$cores" --threads 1 -o many/%04d.png --size 256x256 -q &
done
wait
t_many=$(echo "$(date +%s.%N) - $t0" | bc)
same=$(cd one && for f in *.png; do cmp -s "$f" "../many/$f" || echo "$f"; done | wc -l)
echo "one process: $t_one s ($(echo "scale=1; 2000 / $t_one" | bc)/s); shards: $t_many s ($(echo "scale=1; 2000 / $t_many" | bc)/s); ratio $(echo "scale=2; $t_many / $t_one" | bc); pictures differing: $same"
fi
echo "load after: $(uptime | sed 's/.*load average: //')"
