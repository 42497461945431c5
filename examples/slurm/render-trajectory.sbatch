#!/bin/bash
# Renders every frame of a trajectory across a Slurm cluster: a job array
# of 4 tasks, task I drawing the pictures p with p mod 4 == I (p the
# picture's number in the run, as %d names it), so the tasks
# share the work without talking to each other and together write every
# frame once.  Each task reads the whole trajectory first to fix the camera
# on all the frames, so a picture comes out the same whichever task drew it.
#
#   mkdir -p logs
#   sbatch examples/slurm/render-trajectory.sbatch run.xyz          # or .pdb, .sdf
#   sbatch --array=0-15 examples/slurm/render-trajectory.sbatch run.xyz
#
# The pictures go to frames/00000.png, frames/00001.png ... in the directory
# sbatch was run from; options after the trajectory go to vexil render.
# Change --array to use more or fewer tasks, but keep it 0-(N-1): the task
# ids must be 0 to N-1 for the shards to cover every frame ("0-15%4" runs 16
# shards, at most 4 at a time; "1-4" or "0-15:2" fail or leave frames out).
# Each task is one process on one node; --cpus-per-task is the number of
# cores Slurm gives it.
#
# Only some frames: `sbatch --export=ALL,FRAMES=0:2000:10 ...` (start, stop,
# step, as in Python slicing).  Pictures are shared by their number in the
# run, so the tasks share them evenly whatever the step.
#
# --skip-existing leaves frames already drawn alone, so after a failure or a
# time limit the same command (or `scontrol requeue JOBID`) only draws what
# is missing.  A movie is made without the pictures by render-movie.sbatch;
# to run something else once all frames are there, e.g. another encoder:
#   jid=$(sbatch --parsable examples/slurm/render-trajectory.sbatch run.xyz)
#   sbatch --dependency=afterok:$jid --wrap 'ffmpeg -framerate 25 -i frames/%05d.png -pix_fmt yuv420p movie.mp4'
#
#SBATCH --job-name=vexil-frames
#SBATCH --array=0-3
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=8
#SBATCH --time=01:00:00
#SBATCH --output=logs/%x-%A_%a.out
#SBATCH --requeue
set -euo pipefail

traj=${1:?usage: sbatch render-trajectory.sbatch TRAJECTORY [VEXIL-RENDER-OPTIONS...]}
shift
# The vexil to run: on PATH, or say which with `sbatch --export=ALL,VEXIL=/path/to/vexil`.
vexil=${VEXIL:-vexil}

mkdir -p frames
exec "$vexil" render "$traj" --frames "${FRAMES:-all}" -o 'frames/%05d.png' \
    --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --skip-existing "$@"
