#!/bin/bash
# The whole command, side by side with Tachyon on the same scenes: vexil on
# every core and on one, Tachyon with -numthreads equal to the core count.
# Runs alternate between the commands (one run of each in turn, after one
# warm-up round) and the median wall time of each is printed; every picture
# is written to a file in a temporary directory that is removed at the end.
#
# usage: bench/side_by_side.sh [VEXIL...]     (default: build/vexil)
#
# Several builds (say a change and the build before it) are measured in the
# same alternating rounds, each with its own pair of columns.
#
# environment:
#   RUNS=n        runs per command (default 7, at least 5 make sense)
#   SIZES="..."   picture sides (default "2000 4000")
#   SCENES="..."  coordinate files (default helix200.coo and c60.coo of
#                 ../shared/bench beside the checkout)
#   PIN=cpus      run every command under taskset -c cpus (e.g. 0,1);
#                 vexil then runs as many workers as cpus are listed
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
vexils=()
for v in "${@:-$root/build/vexil}"; do vexils+=("$(realpath "$v")"); done
shared=$(realpath "$root/../shared/bench")
runs=${RUNS:-7}
sizes=${SIZES:-"2000 4000"}
scenes=${SCENES:-"$shared/helix200.coo $shared/c60.coo"}
cores=$(nproc)
pin=()
if [ -n "${PIN:-}" ]; then
    pin=(taskset -c "$PIN")
    cores=$(echo "$PIN" | tr ',' '\n' | wc -l)
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "vexil: ${vexils[*]}; $cores cores; median wall seconds of $runs alternating runs"
header=(scene size)
for i in "${!vexils[@]}"; do
    n=""
    [ ${#vexils[@]} -gt 1 ] && n="#$((i + 1))"
    header+=("vexil${n}_all" "vexil${n}_1")
done
header+=(tachyon_all)
for i in "${!vexils[@]}"; do
    n=""
    [ ${#vexils[@]} -gt 1 ] && n="#$((i + 1))"
    header+=("tach/vexil$n" "1/all$n")
done
printf '%-10s %-10s' "${header[0]}" "${header[1]}"
printf ' %10s' "${header[@]:2}"
printf '\n'
for scene in $scenes; do
    name=$(basename "$scene" .coo)
    for size in $sizes; do
        python3 "$shared/coo2scene.py" "$scene" "$size" "$size" "$tmp/$name" > /dev/null
        python3 - "$tmp" "$runs" "$name" "$size" "$cores" "$scene" "${#pin[@]}" "${pin[@]}" "${vexils[@]}" <<'PY'
import os, statistics, subprocess, sys, time
tmp, runs, name, size, cores, scene, npin, *rest = sys.argv[1:]
runs, cores, npin = int(runs), int(cores), int(npin)
pin, vexils = rest[:npin], rest[npin:]
env_all = dict(os.environ, VEXIL_THREADS=str(cores))
env_one = dict(os.environ, VEXIL_THREADS="1")
t = ["tachyon", f"{tmp}/{name}.dat", "-o", f"{tmp}/t.tga", "-format", "TARGA", "-res", size, size,
     "-numthreads", str(cores), "-mediumshade", "-shade_phong"]
commands = []
for vexil in vexils:
    v = [vexil, f"/i{scene}", f"/t{tmp}/v.tga", f"/w{size}", f"/h{size}", "/l"]
    commands += [(pin + v, env_all), (pin + v, env_one)]
commands.append((pin + t, dict(os.environ)))
times = [[] for _ in commands]
for round in range(runs + 1):
    for i, (cmd, env) in enumerate(commands):
        start = time.perf_counter()
        subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        if round > 0:
            times[i].append(time.perf_counter() - start)
m = [statistics.median(x) for x in times]
line = f"{name:<10} {size + 'x' + size:<10}" + "".join(f" {x:10.3f}" for x in m)
for i in range(len(vexils)):
    line += f" {m[-1] / m[2 * i]:10.2f} {m[2 * i + 1] / m[2 * i]:10.2f}"
print(line)
PY
    done
done
