#!/usr/bin/env bash
# The example trajectory drawn by a Slurm job array of 4 tasks on a one-node
# cluster of this machine, through examples/slurm/render-trajectory.sbatch:
# the 40 pictures must be those a single local run draws, byte for byte.
#
#   tests/slurm/trajectory_array_test.sh path/to/vexil
#
# Needs what slurm_array_test.sh needs (root, slurm-wlm, munge); it starts
# and stops the daemons and removes its directory on every way out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 path/to/vexil" >&2; exit 2; }
VEXIL=$(realpath "$1")
TRAJECTORY=$root/examples/trajectory/ethane.xyz
ARRAY_SCRIPT=$root/examples/slurm/render-trajectory.sbatch
# Small pictures: the test is about who draws what, not about speed.
PICTURE='--size 160x120 --aa 2 --rotate 20,30,0 -q'
export VEXIL TRAJECTORY ARRAY_SCRIPT PICTURE
# shellcheck disable=SC2016  # expanded in the tasks and the check
exec "$here/slurm_array_test.sh" --tasks 4 \
    --job '
        cd "$OUT"
        # shellcheck disable=SC2086
        bash "$ARRAY_SCRIPT" "$TRAJECTORY" $PICTURE' \
    --check '
        mkdir local
        # shellcheck disable=SC2086
        "$VEXIL" render "$TRAJECTORY" --frames all -o "local/%05d.png" $PICTURE
        [ "$(ls local | wc -l)" -eq 40 ] || { echo "the local run drew $(ls local | wc -l) frames"; exit 1; }
        [ "$(ls "$OUT/frames" | wc -l)" -eq 40 ] || { echo "the array drew $(ls "$OUT/frames" | wc -l) frames, not 40"; exit 1; }
        for f in local/*.png; do
            cmp "$f" "$OUT/frames/${f#local/}" || { echo "${f#local/} differs from the local run"; exit 1; }
        done'
