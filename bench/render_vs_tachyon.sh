#!/bin/sh
# Side by side: the whole `vexil render` command against Tachyon's own
# preprocessing + ray tracing + image output times (its text parsing left
# out), on the same scene, 2000 x 2000, one sample per pixel, all cores.
#
# usage: bench/render_vs_tachyon.sh [--shadows] [ATOMS...]   (default: 100000 1000000)
#
# --shadows: vexil with --shadows against Tachyon with -fullshade (shadows
# from both lights) instead of -mediumshade.
#
# Needs: a built build/vexil, tachyon, python3 with numpy, scipy and ase,
# and ../shared/bench (make_big.py, xyz2tachyon.py).  Three runs each,
# alternating; medians printed.  Scratch files live in a folder of its own,
# removed at the end.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
vexil=${VEXIL:-$here/build/vexil}
peers=${PEERS:-$here/../shared/bench}
python=${PYTHON:-/usr/bin/python3}
threads=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/vexil-side-by-side.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

vexil_look= ; tachyon_look=-mediumshade
if [ "${1:-}" = --shadows ]; then
    vexil_look=--shadows; tachyon_look=-fullshade; shift
fi
[ $# -gt 0 ] || set -- 100000 1000000
printf '%10s %12s %12s %8s %10s\n' atoms vexil_s tachyon_s ratio vexil_MB
for atoms in "$@"; do
    "$python" "$peers/make_big.py" "$atoms" "$work/big.xyz" 7 >/dev/null 2>&1
    "$python" "$peers/xyz2tachyon.py" "$work/big.xyz" 2000 2000 "$work/big.dat" >/dev/null 2>&1
    : >"$work/v" ; : >"$work/t" ; : >"$work/m"
    for run in 1 2 3; do
        /usr/bin/time -f '%e %M' -o "$work/time" \
            "$vexil" render "$work/big.xyz" -o "$work/v.png" --size 2000x2000 --aa 1 -q $vexil_look
        awk '{ print $1 >> "'"$work/v"'"; print $2 / 1024 >> "'"$work/m"'" }' "$work/time"
        tachyon "$work/big.dat" -o "$work/t.tga" -format TARGA -numthreads "$threads" \
            "$tachyon_look" -shade_phong 2>&1 |
            awk '/Preprocessing Time|Ray Tracing Time|Image I\/O Time/ { s += $(NF - 1) } END { print s }' >>"$work/t"
    done
    v=$(median <"$work/v"); t=$(median <"$work/t"); m=$(median <"$work/m")
    printf '%10s %12s %12s %8.2f %10.0f\n' "$atoms" "$v" "$t" "$(echo "$v / $t" | bc -l)" "$m"
done
