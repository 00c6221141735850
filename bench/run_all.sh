#!/usr/bin/env bash
# Builds the benchmark programs (Release, in build-bench/) and runs both,
# writing their tables to stdout. A full run takes about ten minutes on a
# 15-core machine; --quick takes a few. The exit status is non-zero when a
# program fails or finds outputs that differ.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRIN_BENCH_BUILD_DIR:-$root/build-bench}
args=()
for arg in "$@"; do
    case "$arg" in
        --quick) args+=(--quick) ;;
        -h|--help)
            echo "usage: bench/run_all.sh [--quick]"
            echo "  Standard codes come from \$VELTRIN_CODES_DIR (default: the shared/codes folder beside the"
            echo "  project); the build folder from \$VELTRIN_BENCH_BUILD_DIR (default: build-bench/)."
            exit 0 ;;
        *) echo "unknown option: $arg (try --help)" >&2; exit 1 ;;
    esac
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j8 --target core_bench threads_bench; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "build failed" >&2
    exit 1
fi

status=0
"$build/bench/core_bench" "${args[@]}" || status=$?
echo
"$build/bench/threads_bench" "${args[@]}" || status=$?
exit "$status"
