#!/usr/bin/env bash
# The example trajectory made a movie by a Slurm job array of 4 tasks on a
# one-node cluster of this machine, through examples/slurm/render-movie.sbatch:
# the segments joined by vexil concat must be the movie a single local run
# makes, byte for byte.  The tasks take the run's survey from a file made
# beforehand, so each reads only its own frames.
#
#   tests/slurm/movie_array_test.sh path/to/vexil
#
# Needs what slurm_array_test.sh needs (root, slurm-wlm, munge); it starts
# and stops the daemons and removes its directory on every way out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 path/to/vexil" >&2; exit 2; }
VEXIL=$(realpath "$1")
TRAJECTORY=$root/examples/trajectory/ethane.xyz
ARRAY_SCRIPT=$root/examples/slurm/render-movie.sbatch
# Small pictures and 5 a second (a keyframe group of 10): 40 frames are 4
# groups, one a task.
PICTURE='--size 160x120 --aa 2 --rotate 20,30,0 --fps 5 -q'
SURVEY_DIR=$(mktemp -d)
trap 'rm -rf "$SURVEY_DIR"' EXIT
SURVEY=$SURVEY_DIR/run.survey
# shellcheck disable=SC2086
"$VEXIL" render "$TRAJECTORY" --frames all $PICTURE --survey-out "$SURVEY" -o "$SURVEY_DIR/first.mp4"
export VEXIL TRAJECTORY ARRAY_SCRIPT PICTURE SURVEY
# shellcheck disable=SC2016  # expanded in the tasks and the check
"$here/slurm_array_test.sh" --tasks 4 \
    --job '
        cd "$OUT"
        # shellcheck disable=SC2086
        MOVIE=run.mp4 bash "$ARRAY_SCRIPT" "$TRAJECTORY" $PICTURE' \
    --check '
        [ "$(ls "$OUT"/run.part*.mp4 | wc -l)" -eq 4 ] || { echo "the array wrote $(ls "$OUT" | wc -l) files, not 4 segments"; exit 1; }
        "$VEXIL" concat "$OUT"/run.part*.mp4 -o "$WORK/joined.mp4" -q
        # shellcheck disable=SC2086
        "$VEXIL" render "$TRAJECTORY" --frames all -o "$WORK/local.mp4" $PICTURE
        cmp "$WORK/joined.mp4" "$WORK/local.mp4" || { echo "the joined movie differs from the local run"; exit 1; }'
