#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 into build-fuzz/ (or $1).
#   fuzz/build.sh && build-fuzz/fuzz_pipeline fuzz/corpus/pipeline -max_total_time=600
# Installs clang-14 and libclang-rt-14-dev if missing (scripts/install-deps fuzz),
# unless CXX_FUZZ names another compiler; the main build stays g++ only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
cxx="${CXX_FUZZ:-clang++-14}"
[ -n "${CXX_FUZZ:-}" ] || "$root/scripts/install-deps" fuzz
mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off
       -fsanitize=address,undefined -fno-sanitize-recover=all -I"$root/src")

pids=()
finish() {  # waits for every job started so far; fails if one failed
    local failed=0
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    pids=()
    [ "$failed" = 0 ]
}

objs=()
for src in "$root"/src/{base,driver,output,scene,cull,trace,shade,image}/*.cpp; do
    [ "$(basename "$src")" = main.cpp ] && continue
    rel="${src#$root/src/}"
    obj="$out/obj/${rel//\//_}.o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/src" -name '*.h' -newer "$obj" -print -quit)" ]; then
        "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
        pids+=($!)
    fi
    objs+=("$obj")
done
finish

for target in coordinates atomic_file render_file switches pipeline; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/fuzz_$target.cpp" "${objs[@]}" -lpthread \
        -o "$out/fuzz_$target" &
    pids+=($!)
done
finish
echo "fuzz targets in $out"
