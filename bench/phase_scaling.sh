#!/bin/sh
# How each phase of `vexil render` gains from threads: the --stats lines of
# the whole command on one thread and on all cores, medians of alternating
# runs, and the speed-up of each phase (reading, bonds, scene, tree, trace,
# shade, encode, write) and of the whole run.
#
# usage: bench/phase_scaling.sh [ATOMS...]   (default: 1000000)
#
# environment: VEXIL (default build/vexil), RUNS (rounds, default 3),
# THREADS (the many, default $(nproc)), SIZE (default 2000x2000, one ray a
# pixel).  Needs ../shared/bench/make_big.py (PEERS names its folder).  The
# scene and pictures live in a folder of their own, removed at the end.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
vexil=${VEXIL:-$here/build/vexil}
peers=${PEERS:-$here/../shared/bench}
python=${PYTHON:-/usr/bin/python3}
runs=${RUNS:-3}
many=${THREADS:-$(nproc)}
size=${SIZE:-2000x2000}
work=$(mktemp -d "${TMPDIR:-/tmp}/vexil-phases.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

[ $# -gt 0 ] || set -- 1000000
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for atoms in "$@"; do
    "$python" "$peers/make_big.py" "$atoms" "$work/big.xyz" 7 >/dev/null
    : >"$work/stats"
    for run in $(seq "$runs"); do
        for threads in 1 "$many"; do
            "$vexil" render "$work/big.xyz" -o "$work/big.png" --size "$size" --aa 1 --threads "$threads" -q --stats \
                2>&1 | awk -v t="$threads" '$2 == "stats:" { print t, $3, $4 }' >>"$work/stats"
        done
    done
    echo "$atoms atoms, $size, 1 and $many threads, medians of $runs runs:"
    awk -v many="$many" '
        { v[$1, $2, ++n[$1, $2]] = $3; if (!($2 in seen)) { seen[$2] = 1; order[++phases] = $2 } }
        function median(t, p,    k, i, j, a, m, x) {
            m = n[t, p]; for (k = 1; k <= m; ++k) a[k] = v[t, p, k]
            for (i = 2; i <= m; ++i) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; --j) a[j + 1] = a[j]; a[j + 1] = x }
            return a[int((m + 1) / 2)]
        }
        END {
            printf "%-7s %10s %10s %9s\n", "phase", "1 thread", many " threads", "speed-up"
            for (k = 1; k <= phases; ++k) {
                p = order[k]; one = median(1, p); all = median(many, p)
                printf "%-7s %10.3f %10.3f %9s\n", p, one, all, (all > 0 ? sprintf("%.1f", one / all) : "-")
            }
        }' "$work/stats"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
