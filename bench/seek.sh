#!/usr/bin/env bash
# Shards that read only their own frames, on this machine:
#   bench/seek.sh [VEXIL]   (default build/vexil; Debian's python3 with numpy)
# A 10^6-frame XTC of a water (after its GRO) and a 10^6-molecule SD file
# are written in a temporary folder.  One run writes the survey
# (--survey-out, which reads every frame and leaves the frame index beside
# the file); then shards of 1000 (--shard I/1000 --survey) draw their 1000
# pictures each, and their --stats say how long they read against how long
# they drew.  FRAMES=N and SHARDS=M change the sizes; SIZE the pictures'.
set -euo pipefail
vexil=$(realpath "${1:-build/vexil}")
python=/usr/bin/python3
frames=${FRAMES:-1000000}
shards=${SHARDS:-1000}
size=${SIZE:-160x120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load before: $(uptime | sed 's/.*load average: //')  cores: $(nproc)  frames: $frames  shards: $shards  size: $size"
cd "$work"

"$python" - "$frames" <<'PY'
import sys
import numpy as np
n = int(sys.argv[1])
k = np.arange(n)
# XTC frames of three atoms, stored as plain XDR floats (nine atoms or fewer).
words = np.zeros((n, 23), dtype=">u4")
f = lambda a: np.asarray(a, dtype=">f4").view(">u4")
words[:, 0] = 1995
words[:, 1] = 3
words[:, 2] = k
words[:, 3] = f(k * 0.002)
for i in (4, 8, 12):
    words[:, i] = f(np.full(n, 3.0))
words[:, 13] = 3
t = 0.3 * np.sin(k / 500.0)
base = np.array([[1.0, 1.0, 1.0], [1.0957, 1.0, 1.0], [0.976, 1.093, 1.0]])
for a in range(3):
    words[:, 14 + 3 * a] = f(base[a, 0] + t)
    words[:, 15 + 3 * a] = f(base[a, 1] + 0.5 * t)
    words[:, 16 + 3 * a] = f(np.full(n, base[a, 2]))
words.tofile("run.xtc")
with open("run.gro", "w") as g:
    g.write("water\n    3\n    1SOL     OW    1   1.000   1.000   1.000\n"
            "    1SOL    HW1    2   1.096   1.000   1.000\n    1SOL    HW2    3   0.976   1.093   1.000\n"
            "   3.00000   3.00000   3.00000\n")
# A library of molecules: carbon monoxide at a length that grows along it.
with open("run.sdf", "w") as s:
    for i in range(n):
        d = 1.10 + 0.2 * i / n
        s.write("m%d\n  bench\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                "%10.4f    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
                "  1  2  3  0\nM  END\n$$$$\n" % (i, d))
PY
ls -l run.xtc run.sdf | awk '{print "  " $9 ": " $5 " bytes"}'

# The phases of a --stats report ("vexil: stats: read 0.013 s ..."): name, seconds.
phases() {
    awk '$1 == "vexil:" && $2 == "stats:" {print $3, $4}' "$1"
}
one() {  # NAME INPUT...: the survey run, then shards 1, SHARDS/2, SHARDS-1
    local name=$1; shift
    mkdir -p "$name"
    local t0 t1
    t0=$(date +%s.%N)
    "$vexil" render "$@" --frames all --size "$size" --aa 1 -q -o "$name/%07d.png" --survey-out "$name.survey" \
        --shard 0/"$shards" --stats 2>"$name.survey.err"
    t1=$(date +%s.%N)
    printf '%s: survey run (every frame read, shard 0 drawn): %.2f s; index %s\n' "$name" "$(echo "$t1 - $t0" | bc)" \
        "$(stat -c '%s bytes' "${*: -1}.vexil-index" 2>/dev/null || echo none)"
    for i in 1 $((shards / 2)) $((shards - 1)); do
        "$vexil" render "$@" --frames all --size "$size" --aa 1 -q -o "$name/%07d.png" --survey "$name.survey" \
            --shard "$i/$shards" --stats 2>"$name.$i.err"
        phases "$name.$i.err" | awk -v name="$name" -v i="$i" '
            {s[$1] = $2}
            END {
                drawing = s["whole"] - s["read"]
                printf "  %s shard %d: read %.4f s, drawing %.3f s (trace+shade %.3f s): read = %.2f %% of drawing\n",
                       name, i, s["read"], drawing, s["trace"] + s["shade"], 100 * s["read"] / drawing
            }'
    done
}
one xtc run.gro run.xtc
one sdf run.sdf
echo "load after: $(uptime | sed 's/.*load average: //')"
