#!/bin/sh
# vexil's tracing against Embree 3's on the same spheres and sticks: vexil's
# trace time is a 2000 x 2000 picture's whole command less a 16 x 16 one's,
# one ray a pixel (--aa 1), so reading, bonds, the tree and starting up
# cancel out; Embree's is vexil_embree_trace's, one rtcIntersect1 a pixel
# with one Lambert light, on the scene vexil's own code reads and frames
# (medium build quality, round linear curves).  Prints the ratio
# vexil / Embree for each size and thread count, and vexil's own trace
# phase (--stats) beside it.
#
# usage: bench/embree_vs_vexil.sh [ATOMS...]   (default: 100000 1000000)
#
# environment: VEXIL (default build/vexil), EMBREE_TRACE (default beside
# it, bench/vexil_embree_trace), RUNS (alternating rounds, default 3),
# THREADS (default "1 $(nproc)").  Needs ../shared/bench/make_big.py.  The
# scene and pictures live in a folder of their own, removed at the end.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
vexil=${VEXIL:-$here/build/vexil}
embree=${EMBREE_TRACE:-$(dirname "$vexil")/bench/vexil_embree_trace}
peers=${PEERS:-$here/../shared/bench}
python=${PYTHON:-/usr/bin/python3}
runs=${RUNS:-3}
thread_counts=${THREADS:-"1 $(nproc)"}
[ -x "$embree" ] || { echo "$0: no $embree (build with libembree-dev installed)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vexil-embree.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { /usr/bin/time -f %e -o "$work/time" "$@" && cat "$work/time"; }

[ $# -gt 0 ] || set -- 100000 1000000
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%9s %7s %12s %12s %7s %14s\n' atoms threads vexil_s embree_s ratio vexil_stats_s
for atoms in "$@"; do
    "$python" "$peers/make_big.py" "$atoms" "$work/big.xyz" 7 >/dev/null
    for threads in $thread_counts; do
        : >"$work/v"; : >"$work/e"; : >"$work/s"
        for run in $(seq "$runs"); do
            big=$(seconds "$vexil" render "$work/big.xyz" -o "$work/big.png" --size 2000x2000 --aa 1 \
                --threads "$threads" -q --stats 2>"$work/stats")
            small=$(seconds "$vexil" render "$work/big.xyz" -o "$work/small.png" --size 16x16 --aa 1 \
                --threads "$threads" -q)
            echo "$big $small" | awk '{ print $1 - $2 }' >>"$work/v"
            awk '$3 == "trace" { print $4 }' "$work/stats" >>"$work/s"
            "$embree" "$work/big.xyz" 2000x2000 "$threads" 3 | awk '{ print $10 }' >>"$work/e"
        done
        v=$(median <"$work/v"); e=$(median <"$work/e"); s=$(median <"$work/s")
        printf '%9s %7s %12s %12s %7.2f %14s\n' "$atoms" "$threads" "$v" "$e" "$(echo "$v $e" | awk '{ print $1 / $2 }')" "$s"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
