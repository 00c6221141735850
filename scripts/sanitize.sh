#!/usr/bin/env bash
# Robustness runs: the whole C++ test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; valgrind memcheck over the stand-in host tests
# and a loop of 100 000 entry calls; the concurrency test under
# ThreadSanitizer; a short libFuzzer run of every fuzz target; and 100 000
# mixed calls of the host modules in one Octave process. Runs every step,
# prints a summary and exits non-zero if any step found anything.
#
# Environment (all optional):
#   SANITIZE_STEPS   steps to run, default "asan valgrind tsan fuzz stress"
#   FUZZ_SECONDS     length of each short fuzz run, default 60
#   ASAN_BUILD, VALGRIND_BUILD, TSAN_BUILD, FUZZ_BUILD   build folders,
#                    default build-asan, build, build-tsan, build-fuzz (the
#                    presets asan, dev, tsan and fuzz of CMakePresets.json)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
ensure_packages "${demo_packages[@]}" "${test_packages[@]}" || exit 1

steps=${SANITIZE_STEPS:-"asan valgrind tsan fuzz stress"}
fuzz_seconds=${FUZZ_SECONDS:-60}
asan_build=${ASAN_BUILD:-$root/build-asan}
valgrind_build=${VALGRIND_BUILD:-$root/build}
tsan_build=${TSAN_BUILD:-$root/build-tsan}
fuzz_build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=$(nproc)
log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT

passed=()
failed=()
# Runs one step (a function below) and records its outcome.
step() {
    local name=$1
    echo "=== $name"
    if "step_$name"; then
        passed+=("$name")
        echo "=== $name: passed"
    else
        failed+=("$name")
        echo "=== $name: FAILED"
    fi
}

# Configures the folder given second from the CMakePresets.json preset named first, and
# builds the targets after "--" (everything when none are named).
configure_and_build() {
    local preset=$1 dir=$2 targets=() t
    shift 2
    [ $# -gt 0 ] && [ "$1" = "--" ] && shift
    for t in "$@"; do targets+=(--target "$t"); done
    cmake -S "$root" --preset "$preset" -B "$dir" >"$log_dir/configure.log" 2>&1 ||
        { cat "$log_dir/configure.log"; return 1; }
    cmake --build "$dir" -j"$jobs" "${targets[@]}" >"$log_dir/build.log" 2>&1 ||
        { tail -n 60 "$log_dir/build.log"; return 1; }
}

# Every C++ suite (and the corpus replays) with ASan + UBSan; the host tests
# run in the plain build, where the host loads unsanitized modules.
step_asan() {
    configure_and_build asan "$asan_build" || return 1
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$asan_build" --output-on-failure -j"$jobs" -E '^(host_|octave)'
}

# valgrind memcheck: every error and every lost byte is a failure. Prints
# valgrind's error count and the bytes definitely, indirectly and possibly
# lost (0 when every block was freed).
memcheck() {  # log name, then the command
    local name=$1
    shift
    valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
        --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
        --suppressions="$root/fuzz/valgrind.supp" \
        --log-file="$log_dir/$name.valgrind" "$@" >"$log_dir/$name.out" 2>&1
    local rc=$? log="$log_dir/$name.valgrind" kind lost=()
    for kind in definitely indirectly possibly; do
        lost+=("$(grep -o "$kind lost: [0-9,]* bytes" "$log" | tail -n 1 | grep -o '[0-9,]* bytes' || echo '0 bytes')")
    done
    local summary
    summary="$(grep -o 'ERROR SUMMARY: [0-9,]* errors' "$log" | tail -n 1); lost ${lost[0]} definitely,"
    summary+=" ${lost[1]} indirectly, ${lost[2]} possibly"
    if [ $rc -ne 0 ]; then
        echo "valgrind: $name failed (exit $rc): $summary"
        tail -n 40 "$log_dir/$name.out"
        grep -v '^==[0-9]*== *$' "$log" | tail -n 80
        return 1
    fi
    echo "valgrind: $name: $summary ($(tail -n 1 "$log_dir/$name.out"))"
}

# The stand-in host tests (every C++ suite that calls through the stand-in),
# the corpus replays and the 100 000-call loop, under memcheck. One thread per
# call keeps the runs quick; the threaded paths are the TSan step's.
step_valgrind() {
    configure_and_build dev "$valgrind_build" || return 1
    local status=0 source test corpus
    export OMP_NUM_THREADS=1
    # The suites whose source calls through the stand-in host (the
    # concurrency test runs under TSan instead: memcheck serialises threads).
    for source in $(grep -l -e 'standin::call(' -e '_mexFunction' "$root"/tests/*_test.cpp); do
        test=$(basename "$source" .cpp)
        [ "$test" = concurrency_test ] && continue
        memcheck "$test" "$valgrind_build/tests/$test" || status=1
    done
    memcheck fuzz_regression_test "$valgrind_build/fuzz/fuzz_regression_test" || status=1
    for corpus in "$root"/fuzz/corpus/*/; do
        corpus=$(basename "$corpus")
        memcheck "${corpus}_corpus" "$valgrind_build/fuzz/${corpus}_fuzz" "$root/fuzz/corpus/$corpus" || status=1
    done
    memcheck call_loop "$valgrind_build/fuzz/call_loop" 100000 || status=1
    unset OMP_NUM_THREADS
    return $status
}

# The concurrency test under ThreadSanitizer, built with clang (the tsan
# preset); the core runs its threads through std::thread.
step_tsan() {
    configure_and_build tsan "$tsan_build" -- concurrency_test || return 1
    TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1 second_deadlock_stack=1" \
        "$tsan_build/tests/concurrency_test"
}

# A short run of each fuzz target (fuzz/corpus/<name>/ is the corpus of
# <name>_fuzz) from a copy of its committed corpus; what it finds is kept in
# artifacts-<name>/ of the fuzz build.
step_fuzz() {
    local status=0 target corpus targets=()
    for corpus in "$root"/fuzz/corpus/*/; do
        targets+=("$(basename "$corpus")_fuzz")
    done
    configure_and_build fuzz "$fuzz_build" -- "${targets[@]}" || return 1
    for target in "${targets[@]}"; do
        corpus=${target%_fuzz}
        mkdir -p "$log_dir/corpus-$corpus" "$fuzz_build/artifacts-$corpus"
        cp "$root/fuzz/corpus/$corpus"/* "$log_dir/corpus-$corpus/"
        if OMP_WAIT_POLICY=passive "$fuzz_build/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/artifacts-$corpus/" \
            "$log_dir/corpus-$corpus" >"$log_dir/$target.log" 2>&1; then
            echo "fuzz: $target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log_dir/$target.log"), no finding"
        else
            echo "fuzz: $target found something:"
            grep -v '^#' "$log_dir/$target.log" | tail -n 80
            ls -l "$fuzz_build/artifacts-$corpus"
            status=1
        fi
    done
    return $status
}

# 100 000 mixed calls of the host modules in one Octave process.
step_stress() {
    local mex="$valgrind_build/mex"
    [ -f "$mex/veltrin_new.mex" ] || configure_and_build dev "$valgrind_build" || return 1
    octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system \
        --eval "addpath('$mex'); addpath('$root/matlab'); addpath('$root/tests/octave/support'); veltrin_stress(100000, 5000);"
}

for s in $steps; do
    step "$s"
done
echo "sanitize: passed: ${passed[*]:-none}; failed: ${failed[*]:-none}"
[ ${#failed[@]} -eq 0 ]
