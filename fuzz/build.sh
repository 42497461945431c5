#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 into build-fuzz/ (or $1).
#   fuzz/build.sh && build-fuzz/fuzz_pipeline fuzz/corpus/pipeline -max_total_time=600
#   build-fuzz/fuzz_mmcif fuzz/corpus/mmcif (also mol2, gro, pdbqt, gzip, positions: the molecule readers;
#   volume: the grid readers)
# fuzz/run.sh runs every target briefly over its corpus (the CI's run).
# Installs clang-14 and libclang-rt-14-dev if missing (scripts/install-deps fuzz),
# with the build group's libpng and CLI11 that the render targets need, unless
# CXX_FUZZ names another compiler; the main build stays g++ only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
cxx="${CXX_FUZZ:-clang++-14}"
[ -n "${CXX_FUZZ:-}" ] || "$root/scripts/install-deps" build fuzz
mkdir -p "$out/obj"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -ffp-contract=off
       -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -I"$root/src" -I/usr/include/freetype2)

jobs="${FUZZ_JOBS:-8}"  # compilers at once
pids=()
finish() {  # waits for every job started so far; fails if one failed
    local failed=0
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    pids=()
    [ "$failed" = 0 ]
}

objs=()
for src in "$root"/src/{base,image,molecule,volume}/*.cpp "$root"/src/classic/*/*.cpp "$root"/src/render/*/*.cpp; do
    rel="${src#$root/src/}"
    obj="$out/obj/${rel//\//_}.o"
    # gemmi 0.5.7's headers do not build as C++20 with clang 14 (a vector of
    # a type still incomplete): its reader files are C++17.
    std=(); case "$(basename "$src")" in read_mmcif.cpp | read_chem_comp.cpp | read_ccp4.cpp) std=(-std=c++17) ;; esac
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/src" -name '*.h' -newer "$obj" -print -quit)" ]; then
        "$cxx" "${flags[@]}" "${std[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
        pids+=($!)
        [ "${#pids[@]}" -lt "$jobs" ] || finish
    fi
    objs+=("$obj")
done
finish

libs=(-lpng -lfreetype -lz -ldl -lpthread)
for target in coordinates atomic_file render_file switches pipeline render_options render; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/fuzz_$target.cpp" "${objs[@]}" "${libs[@]}" \
        -o "$out/fuzz_$target" &
    pids+=($!)
    [ "${#pids[@]}" -lt "$jobs" ] || finish
done
# One reader target per molecule format, from one source.
for format in xyz pdb mol coo vasp lammps_dump lammps_data psf prmtop molden; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer -DVEXIL_FUZZ_FORMAT="$format" "$root/fuzz/fuzz_reader.cpp" \
        "${objs[@]}" "${libs[@]}" -o "$out/fuzz_read_$format" &
    pids+=($!)
    [ "${#pids[@]}" -lt "$jobs" ] || finish
done
finish

# The new molecule readers' targets, the grid readers', and the selection language's.
for target in mmcif mol2 gro pdbqt gzip positions volume selection; do
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$root/fuzz/fuzz_$target.cpp" "${objs[@]}" "${libs[@]}" \
        -o "$out/fuzz_$target" &
    pids+=($!)
done
finish
echo "fuzz targets in $out"
