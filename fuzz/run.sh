#!/usr/bin/env bash
# Runs every fuzz target for a few seconds over its seed corpus in
# fuzz/corpus/, as the CI does:  fuzz/run.sh [SECONDS [BUILD_DIR]]
# (5 s each and build-fuzz/ by default; fuzz/build.sh builds them), with the
# words of fuzz/dict/NAME.dict for a target that has them.  New
# inputs go to a temporary folder, not into the seed corpus; the inputs that
# crash are kept in $FUZZ_ARTIFACTS when it names a folder.  Fails when a
# target finds a crash, a leak, a timeout or an input that takes too much
# memory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-5}"
build="${2:-$root/build-fuzz}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
artifacts="${FUZZ_ARTIFACTS:-$work/artifacts}"
mkdir -p "$artifacts"

failed=()
for corpus in "$root"/fuzz/corpus/*/; do
    name="$(basename "$corpus")"
    mkdir -p "$work/$name"
    dict=(); [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
    echo "== fuzz_$name, ${seconds} s"
    if ! (cd "$work" && "$build/fuzz_$name" "$work/$name" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -artifact_prefix="$artifacts/$name-" -print_final_stats=1 2>&1 | tail -n 60); then
        failed+=("$name")
    fi
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (inputs: $artifacts)" >&2
    ls -l "$artifacts" >&2
    exit 1
fi
echo "every fuzz target ran ${seconds} s without a fault"
