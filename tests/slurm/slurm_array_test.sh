#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for a job array end to end.
#
#   slurm_array_test.sh [--tasks N] [--job SHELL-TEXT] [--check SHELL-TEXT]
#
# Starts munged, slurmctld and slurmd from a generated configuration, all in
# a temporary directory of their own (config, munge key and socket, state,
# spool, logs, pid files) and on free ports, so a Slurm already running here
# is neither used nor disturbed.  Then submits an array of N tasks (default
# 4) whose every task runs the --job text under bash, waits for all of them,
# and runs the --check text here.  Both texts see:
#   $OUT   a directory shared by the tasks, empty at the start
#   $WORK  the temporary directory, for anything else the check needs
# and the job text sees $SLURM_ARRAY_TASK_ID and $SLURM_ARRAY_TASK_COUNT.
# Variables exported by the caller reach the tasks too (sbatch passes the
# environment on).  Without --job and --check a stand-in job is checked:
# every task writes files named after its shard, and the union must be
# every shard exactly once.  Both texts run under bash with -e and pipefail.
#
# Needs root and the Debian packages slurm-wlm and munge.  Exits non-zero on
# any failure, printing the daemons' logs; stops the daemons and removes the
# directory on every way out.
# shellcheck disable=SC2016  # job and check texts expand in the tasks, not here
set -euo pipefail

# Job steps leave slurmd as orphans; with this shell as their subreaper they
# are reaped here, not left to the machine's init as zombies after the end.
if [ -z "${VEXIL_SLURM_REAPER:-}" ] && command -v python3 >/dev/null; then
    export VEXIL_SLURM_REAPER=1
    exec python3 -c 'import ctypes, os, sys
ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
os.execvp("bash", ["bash"] + sys.argv[1:])' "$0" "$@"
fi

tasks=4
job=''
check=''
while [ $# -gt 0 ]; do
    case "$1" in
        --tasks) tasks="$2"; shift 2 ;;
        --job) job="$2"; shift 2 ;;
        --check) check="$2"; shift 2 ;;
        *) echo "slurm_array_test.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
case "$tasks" in
    '' | *[!0-9]* | 0) echo "slurm_array_test.sh: --tasks wants a whole number above 0" >&2; exit 2 ;;
esac

# The stand-in: each task writes its shard and a few files; the check wants
# the union of all tasks to be every shard once, each file with its writer.
if [ -z "$job" ]; then
    job='
        echo "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" > "$OUT/shard-$SLURM_ARRAY_TASK_ID"
        for k in 0 1 2; do
            echo "$SLURM_ARRAY_TASK_ID" > "$OUT/file-$((k * SLURM_ARRAY_TASK_COUNT + SLURM_ARRAY_TASK_ID))"
        done'
fi
if [ -z "$check" ]; then
    check='
        n=$(ls "$OUT" | wc -l)
        [ "$n" -eq $((4 * TASKS)) ] || { echo "$n files in the shared directory, not $((4 * TASKS))"; exit 1; }
        for ((i = 0; i < TASKS; i++)); do
            [ "$(cat "$OUT/shard-$i")" = "$i/$TASKS" ] || { echo "shard-$i: $(cat "$OUT/shard-$i")"; exit 1; }
            for k in 0 1 2; do
                [ "$(cat "$OUT/file-$((k * TASKS + i))")" = "$i" ] || { echo "file-$((k * TASKS + i)) wrong"; exit 1; }
            done
        done'
fi

for tool in munged slurmctld slurmd sbatch scontrol squeue scancel; do
    command -v "$tool" >/dev/null || { echo "slurm_array_test.sh: $tool not found (apt-get install slurm-wlm munge)" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "slurm_array_test.sh: must run as root" >&2; exit 1; }

# Settings for another cluster (say, when run inside a job) must not reach
# sbatch, squeue or scontrol here.
while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(SLURM|SBATCH|SALLOC|SRUN|SQUEUE|SINFO|SCONTROL|SCANCEL)_' || true)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vexil-slurm.XXXXXX")
OUT="$WORK/out"
export WORK OUT TASKS="$tasks"
mkdir -p "$OUT" "$WORK/munge" "$WORK/state" "$WORK/spool" "$WORK/log" "$WORK/jobs"
# munged wants its socket reachable by every user.
chmod 711 "$WORK"
chmod 755 "$WORK/munge"

daemons=()  # "name pid"
failed=0
jobid=''


show_logs() {
    for f in "$WORK"/log/* "$WORK"/jobs/*; do
        [ -f "$f" ] || continue
        echo "==== ${f#"$WORK"/}"
        tail -n 60 "$f"
    done >&2
}

# The processes of this cluster: the daemons, and anything they left (job
# steps, tasks), known by the configuration path in their environment.
own_processes() {
    local p
    for p in /proc/[0-9]*; do
        p=${p#/proc/}
        [ "$p" != $$ ] || continue
        if { tr '\0' '\n' < "/proc/$p/environ"; } 2>/dev/null | grep -qxF "SLURM_CONF=$WORK/slurm.conf"; then
            echo "$p"
        fi
    done
}

stop_all() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then show_logs; fi
    if [ ${#daemons[@]} -gt 0 ]; then
        if [ -n "$jobid" ]; then
            SLURM_CONF="$WORK/slurm.conf" scancel --quiet "$jobid" >/dev/null 2>&1 </dev/null || true
        fi
        local d pid
        # slurmd before slurmctld, munged last: each needs the ones after it to
        # stop cleanly.
        for ((d = ${#daemons[@]} - 1; d >= 0; d--)); do
            pid=${daemons[d]#* }
            kill -TERM "$pid" 2>/dev/null || true
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        done
        for pid in $(own_processes); do kill -KILL "$pid" 2>/dev/null || true; done
    fi
    rm -rf "$WORK"
    exit $((status ? status : failed))
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
    echo "slurm_array_test.sh: $*" >&2
    failed=1
    exit 1
}

# Two free TCP ports next to each other, above the usual Slurm ones and
# below the range the kernel hands out to outgoing connections: neither is
# in /proc/net/tcp{,6} in any state.
used_ports() {
    cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk '$2 ~ /:[0-9A-Fa-f]+$/ { split($2, a, ":"); print a[2] }' |
        while read -r hex; do echo $((16#$hex)); done | sort -un
}
ports=$(used_ports)
ctld_port=''
for ((try = 0; try < 200; try++)); do
    p=$((20000 + RANDOM % 12000))
    if ! grep -qx "$p" <<<"$ports" && ! grep -qx "$((p + 1))" <<<"$ports"; then
        ctld_port=$p
        break
    fi
done
[ -n "$ctld_port" ] || fail "no free port pair found"
slurmd_port=$((ctld_port + 1))

# The munge key and daemon: a key of our own, socket and files here.
head -c 1024 /dev/urandom > "$WORK/munge/munge.key"
chmod 400 "$WORK/munge/munge.key"
socket="$WORK/munge/munge.socket"
munged --foreground --force \
    --socket="$socket" --key-file="$WORK/munge/munge.key" \
    --pid-file="$WORK/munge/munged.pid" --seed-file="$WORK/munge/munged.seed" \
    --log-file="$WORK/log/munged.log" </dev/null >>"$WORK/log/munged.log" 2>&1 &
daemons+=("munged $!")
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || fail "munged did not open its socket"

cpus=$(nproc)
cat > "$WORK/slurm.conf" <<EOF
ClusterName=vexiltest
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/slurmctld.pid
SlurmdPidFile=$WORK/slurmd.pid
SlurmctldLogFile=$WORK/log/slurmctld.log
SlurmdLogFile=$WORK/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
MinJobAge=300
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$WORK/slurm.conf"

slurmctld -D -i -f "$SLURM_CONF" </dev/null >>"$WORK/log/slurmctld.out" 2>&1 &
daemons+=("slurmctld $!")
slurmd -D -N localhost -f "$SLURM_CONF" </dev/null >>"$WORK/log/slurmd.out" 2>&1 &
daemons+=("slurmd $!")

# Bounded waits, checking on the way that no daemon died.
alive() {
    local d
    for d in "${daemons[@]}"; do
        kill -0 "${d#* }" 2>/dev/null || fail "${d% *} exited"
    done
}
state=''
deadline=$((SECONDS + 20))
while [ "$SECONDS" -lt "$deadline" ]; do
    alive
    state=$(scontrol show node localhost 2>/dev/null </dev/null | grep -o 'State=[A-Z_+]*' | head -n 1 || true)
    [ "$state" = State=IDLE ] && break
    sleep 0.1
done
[ "$state" = State=IDLE ] || fail "node not idle after 20 s (${state:-no answer})"

{
    echo '#!/bin/bash'
    echo 'set -euo pipefail'
    printf '%s\n' "$job"
} > "$WORK/array-job.sh"
jobid=$(sbatch --parsable --array="0-$((tasks - 1))" --job-name=vexil-array \
    --chdir="$WORK" --output="$WORK/jobs/task-%a.out" "$WORK/array-job.sh" </dev/null) ||
    fail "sbatch refused the job"
jobid=${jobid%%;*}

# Done when every task is in a final state; the tasks stay known to
# scontrol for MinJobAge seconds, long enough to read how each ended.
terminal='^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|BOOT_FAIL|DEADLINE|PREEMPTED)$'
states=''
deadline=$((SECONDS + 40))
while [ "$SECONDS" -lt "$deadline" ]; do
    alive
    states=$(scontrol -o show job "$jobid" 2>/dev/null </dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2 || true)
    if [ -n "$states" ] && ! grep -qvE "$terminal" <<<"$states"; then break; fi
    states=''
    sleep 0.1
done
[ -n "$states" ] || fail "job array $jobid not finished after 40 s"
report=$(scontrol -o show job "$jobid" </dev/null |
    sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\([A-Z_]*\) .*ExitCode=\([0-9:]*\).*/task \1: \2, exit \3/p')
ntasks=$(grep -c ': COMPLETED, exit 0:0$' <<<"$report" || true)
[ "$ntasks" -eq "$tasks" ] || fail "$ntasks of $tasks tasks completed:"$'\n'"$report"

if ! (cd "$WORK" && bash -euo pipefail -c "$check" </dev/null); then
    fail "the check after the job array failed"
fi
echo "slurm_array_test.sh: $tasks tasks of job $jobid completed and checked"
