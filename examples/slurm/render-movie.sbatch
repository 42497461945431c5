#!/bin/bash
# Renders a movie of a trajectory across a Slurm cluster: a job array of 4
# tasks, task I encoding one run of consecutive pictures (whole keyframe
# groups of the movie) into its own segment, run.part000I.mp4; a job that
# depends on the array joins the segments into the movie without encoding
# them again.  Each task reads the whole trajectory first to fix the camera
# on all the frames, so the joined movie is the one a single run makes.
#
#   mkdir -p logs
#   jid=$(sbatch --parsable --export=ALL,MOVIE=run.mp4 examples/slurm/render-movie.sbatch md.gro md.xtc)
#   sbatch --dependency=afterok:$jid --wrap 'vexil concat run.part*.mp4 -o run.mp4'
#
# MOVIE (default run.mp4; .mp4 or .webm) is the movie's name, relative to
# the directory sbatch was run from; FRAMES (default all) the frames, as
# --frames takes them; options after the input go to vexil render (a
# trajectory after its topology too).  Keep --array 0-(N-1): the task ids
# must be 0 to N-1 for the segments to cover every picture.  With
# SURVEY=FILE, a survey made once beforehand with the same input and options
# (`vexil render md.gro md.xtc --frames all --survey-out run.survey ...`),
# each task reads only its own frames instead of the whole input.  A task that
# fails leaves no segment, and vexil concat then names the pictures missing;
# `scontrol requeue JOBID_TASK` draws it again.
#
#SBATCH --job-name=vexil-movie
#SBATCH --array=0-3
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --time=01:00:00
#SBATCH --output=logs/%x-%A_%a.out
#SBATCH --requeue
set -euo pipefail

input=${1:?usage: sbatch render-movie.sbatch INPUT [VEXIL-RENDER-OPTIONS...]}
shift
# The vexil to run: on PATH, or say which with `sbatch --export=ALL,VEXIL=/path/to/vexil`.
vexil=${VEXIL:-vexil}

survey=()
if [ -n "${SURVEY:-}" ]; then survey=(--survey "$SURVEY"); fi
exec "$vexil" render "$input" --frames "${FRAMES:-all}" -o "${MOVIE:-run.mp4}" \
    --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --shard-mode block "${survey[@]}" "$@"
