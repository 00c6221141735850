#!/usr/bin/env bash
# Robustness runs: the whole C++ test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; valgrind memcheck over the stand-in host tests
# and a loop of 100 000 entry calls; the concurrency test under
# ThreadSanitizer; a short libFuzzer run of every fuzz target; and 100 000
# mixed calls of the host modules in one Octave process. The steps are cut
# into jobs (each build, each valgrind suite or shard of one, each fuzz
# target, ...) that run in parallel over the cores (scripts/jobs.sh), as many
# at once as the cores and the memory allow. Each job's log goes to a file and
# is printed when the job fails; the end prints how long each job took and a
# summary per step, and exits non-zero if any step found anything.
#
# Environment (all optional):
#   SANITIZE_STEPS   steps to run, default "asan valgrind tsan fuzz stress";
#                    "ctest" (the plain ctest of the valgrind build, as
#                    scripts/test.sh adds) may be named too
#   SANITIZE_JOBS    job slots (a build or ctest of -jN fills N), default the
#                    cores this process may use (nproc), at most one per
#                    SANITIZE_JOB_MB of available memory
#   SANITIZE_JOB_MB  memory to allow per slot, default 1536 (the largest
#                    valgrind and fuzz jobs peak at about 1.4 and 2 GB)
#   SANITIZE_LOGS    folder of the job logs, default sanitize-logs/ of the
#                    valgrind build (emptied at the start of each run)
#   VALGRIND_SHARDS  pieces the entries suite is cut into under valgrind
#                    (GoogleTest sharding: every test still runs once),
#                    default 7 (GoogleTest deals the cases out in turn, and
#                    with 8 two pieces got the long ones: 87 and 53 s
#                    against 2 to 3 s for the other six)
#   FUZZ_SECONDS     length of each short fuzz run, default 60
#   ASAN_BUILD, VALGRIND_BUILD, TSAN_BUILD, FUZZ_BUILD   build folders,
#                    default build-asan, build, build-tsan, build-fuzz (the
#                    presets asan, dev, tsan and fuzz of CMakePresets.json)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
ensure_packages "${demo_packages[@]}" "${test_packages[@]}" || exit 1
# shellcheck source=jobs.sh
source "$root/scripts/jobs.sh"

steps=${SANITIZE_STEPS:-"asan valgrind tsan fuzz stress"}
fuzz_seconds=${FUZZ_SECONDS:-60}
asan_build=${ASAN_BUILD:-$root/build-asan}
valgrind_build=${VALGRIND_BUILD:-$root/build}
tsan_build=${TSAN_BUILD:-$root/build-tsan}
fuzz_build=${FUZZ_BUILD:-$root/build-fuzz}
valgrind_shards=${VALGRIND_SHARDS:-7}
job_slots=${SANITIZE_JOBS:-$(default_job_slots "${SANITIZE_JOB_MB:-1536}")}
log_dir=${SANITIZE_LOGS:-$valgrind_build/sanitize-logs}
mkdir -p "$log_dir" && rm -f "$log_dir"/*.log "$log_dir"/*.out "$log_dir"/*.valgrind
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The widths of the elastic jobs: half the slots for the ASan build and each
# ctest, a quarter for the two smaller builds.
build_weight=$(((job_slots + 1) / 2))+
small_build_weight=$(((job_slots + 3) / 4))+
ctest_weight=$(((job_slots + 1) / 2))+

# Configures the folder given second from the CMakePresets.json preset named first, and
# builds the targets after "--" (everything when none are named) with as many
# compilers as the job has slots.
configure_and_build() {
    local preset=$1 dir=$2 targets=() t
    shift 2
    [ $# -gt 0 ] && [ "$1" = "--" ] && shift
    for t in "$@"; do targets+=(--target "$t"); done
    cmake -S "$root" --preset "$preset" -B "$dir" >"$scratch/configure-$preset.log" 2>&1 ||
        { cat "$scratch/configure-$preset.log"; return 1; }
    cmake --build "$dir" -j"$JOB_SLOTS" "${targets[@]}" >"$scratch/build-$preset.log" 2>&1 ||
        { tail -n 60 "$scratch/build-$preset.log"; return 1; }
    echo "built $(basename "$dir") (preset $preset, -j$JOB_SLOTS)"
}

# ctest in the build folder given second, with -j the job's slots and the
# arguments that follow; its output goes to <logs>/<first>.out, the job's log
# holds the failures and the totals.
ctest_in() {
    local out="$log_dir/$1.out" dir=$2
    shift 2
    ctest --test-dir "$dir" --output-on-failure -j"$JOB_SLOTS" "$@" >"$out" 2>&1
    local rc=$?
    if [ $rc -ne 0 ]; then
        grep -v -E '^ *Start +[0-9]+:|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$out" | tail -n 300
        return $rc
    fi
    grep -E 'tests passed|Total Test time' "$out" | tr '\n' ' '
    echo "(-j$JOB_SLOTS)"
}

# The tests inside Octave that time how soon Ctrl-C ends a call: the ctest-
# timing job runs them at a higher CPU priority where the system allows it
# (as root, as CI runs), so that the jobs beside them (and other work on the
# machine) do not make them late; the ctest job runs the rest.
timing_tests='^octave[.](.*_)?interrupt_test$'
# The Slurm test: a real cluster, one at a time on the machine.
cluster_tests='^slurm_'

# Every C++ suite (and the corpus replays) with ASan + UBSan; the host tests
# and the cluster test run in the plain build, where the host loads
# unsanitized modules (and one cluster at a time runs on the machine).
# It is the last long job, and the jobs beside it end while it runs: it holds
# half the slots (so the fuzz runs, a fixed minute each, find theirs) but
# runs as many tests at once as there are slots (its tests take little
# memory), so the cores the others leave go to it.
asan_ctest() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 JOB_SLOTS=$job_slots \
        ctest_in ctest-asan "$asan_build" -E "^(host_|octave)|$cluster_tests"
}

# valgrind memcheck: every error and every lost byte is a failure. Prints
# valgrind's error count and the bytes definitely, indirectly and possibly
# lost (0 when every block was freed). The run does not track the origins of
# uninitialised values (which finds the same errors at less than half the
# time and memory); a failed run is repeated with --track-origins=yes, so its
# report says where such a value came from. Threads take turns in arrival
# order (--fair-sched=yes): valgrind runs one thread at a time, and its default
# lock let the workers of a 4-thread call in the channel suite keep it while
# the calling thread, due to poll the interrupt state, waited until the call
# had ended (seen once, on a loaded machine).
memcheck() {  # log name, then the command
    local name=$1
    shift
    local options=(--error-exitcode=1 --fair-sched=yes --leak-check=full --show-leak-kinds=definite,indirect,possible
        --errors-for-leak-kinds=definite,indirect,possible --suppressions="$root/fuzz/valgrind.supp")
    valgrind "${options[@]}" --log-file="$log_dir/$name.valgrind" "$@" >"$log_dir/$name.out" 2>&1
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
        echo "valgrind: $name once more with --track-origins=yes:"
        log="$log_dir/$name.origins.valgrind"
        valgrind "${options[@]}" --track-origins=yes --log-file="$log" "$@" >"$log_dir/$name.origins.out" 2>&1
        grep -v '^==[0-9]*== *$' "$log" | tail -n 80
        return 1
    fi
    echo "valgrind: $name: $summary ($(tail -n 1 "$log_dir/$name.out"))"
}

# Runs the command that follows (and all it starts) at a higher CPU priority
# when the system allows it, else at the usual one.
at_high_priority() {
    renice -n -10 -p "$BASHPID" >/dev/null 2>&1 || true
    "$@"
}

# Runs the command that follows with one thread per call.
one_thread() {
    export OMP_NUM_THREADS=1
    "$@"
}

# One shard (index first, then the count) of a GoogleTest suite under
# memcheck, with one thread per call.
memcheck_shard() {
    export GTEST_SHARD_INDEX=$1 GTEST_TOTAL_SHARDS=$2
    shift 2
    one_thread memcheck "$@"
}

# The stand-in host tests (every C++ suite that calls through the stand-in),
# the corpus replays and the 100 000-call loop, under memcheck. One thread per
# call keeps the runs quick; the threaded paths are the TSan step's. The
# entries suite, the longest, is cut into shards. Given the names of the
# suites to take (entries_test) or to leave out (-entries_test).
valgrind_suites() {
    local source test
    # The suites whose source (the suite's file and the parts in its folder)
    # calls through the stand-in host (the concurrency test runs under TSan
    # instead: memcheck serialises threads).
    for source in "$root"/tests/*_test.cpp; do
        test=$(basename "$source" .cpp)
        grep -q -r -e 'standin::call(' -e '_mexFunction' "$source" "$root/tests/$test" 2>/dev/null || continue
        [ "$test" = concurrency_test ] && continue
        case " $* " in *" -$test "*) continue ;; *" $test "*) ;; *" -"*) ;; *) continue ;; esac
        if [ "$test" = entries_test ]; then
            add_shards "$test" "$valgrind_shards"
        else
            add_shards "$test" 1
        fi
    done
}
# Adds the jobs of suite $1 cut into $2 shards.
add_shards() {
    local i
    for ((i = 0; i < $2; i++)); do
        add_job "valgrind-$1-$((i + 1))of$2" 1 build-dev \
            memcheck_shard "$i" "$2" "$1-$((i + 1))of$2" "$valgrind_build/tests/$1"
    done
}
valgrind_rest() {
    local corpus
    add_job valgrind-fuzz_regression_test 1 build-dev one_thread \
        memcheck fuzz_regression_test "$valgrind_build/fuzz/fuzz_regression_test"
    for corpus in "$root"/fuzz/corpus/*/; do
        corpus=$(basename "$corpus")
        add_job "valgrind-${corpus}_corpus" 1 build-dev one_thread \
            memcheck "${corpus}_corpus" "$valgrind_build/fuzz/${corpus}_fuzz" "$root/fuzz/corpus/$corpus"
    done
}

# The concurrency test under ThreadSanitizer, built with clang (the tsan
# preset); the core runs its threads through std::thread.
tsan_run() {
    TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1 second_deadlock_stack=1" \
        "$tsan_build/tests/concurrency_test"
}

# A short run of one fuzz target (fuzz/corpus/<name>/ is the corpus of
# <name>_fuzz) from a copy of its committed corpus; what it finds is kept in
# artifacts-<name>/ of the fuzz build.
fuzz_run() {
    local target=$1 corpus=${1%_fuzz}
    mkdir -p "$scratch/corpus-$corpus" "$fuzz_build/artifacts-$corpus"
    cp "$root/fuzz/corpus/$corpus"/* "$scratch/corpus-$corpus/"
    if OMP_WAIT_POLICY=passive "$fuzz_build/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz_build/artifacts-$corpus/" \
        "$scratch/corpus-$corpus" >"$log_dir/$target.out" 2>&1; then
        echo "fuzz: $target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log_dir/$target.out"), no finding"
    else
        echo "fuzz: $target found something:"
        grep -v '^#' "$log_dir/$target.out" | tail -n 80
        ls -l "$fuzz_build/artifacts-$corpus"
        return 1
    fi
}
fuzz_targets=()
for corpus in "$root"/fuzz/corpus/*/; do
    fuzz_targets+=("$(basename "$corpus")_fuzz")
done
# 100 000 mixed calls of the host modules in one Octave process.
stress_run() {
    octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system \
        --eval "addpath('$valgrind_build/mex'); addpath('$root/matlab'); addpath('$root/tests/octave/support'); veltrin_stress(100000, 5000);"
}

# Whether step $1 is to run.
wanted() { case " $steps " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
for s in $steps; do
    case $s in ctest | asan | valgrind | tsan | fuzz | stress) ;; *) echo "sanitize: no step '$s'" >&2 && exit 2 ;; esac
done
# The jobs in order of priority, longest chain first: the ASan build and the
# plain build side by side (the plain build takes every slot when there is
# no ASan step), the long single-core jobs, ctest, the other builds, then the
# shorter jobs.
wanted asan && add_job build-asan "$build_weight" "" configure_and_build asan "$asan_build"
if wanted ctest || wanted valgrind || wanted stress; then
    dev_weight=$job_slots+
    wanted asan && dev_weight=$build_weight
    add_job build-dev "$dev_weight" "" configure_and_build dev "$valgrind_build"
fi
if wanted valgrind; then
    add_job valgrind-call_loop 1 build-dev one_thread \
        memcheck call_loop "$valgrind_build/fuzz/call_loop" 100000
    valgrind_suites entries_test
fi
wanted stress && add_job stress 1 build-dev stress_run
if wanted ctest; then
    add_job ctest-timing 2 build-dev at_high_priority ctest_in ctest-timing "$valgrind_build" -R "$timing_tests"
    # The cluster test in a job of its own: it runs alone inside its ctest,
    # which would otherwise hold the ctest job's slots idle for its minute.
    add_job ctest-cluster 2 build-dev ctest_in ctest-cluster "$valgrind_build" -R "$cluster_tests"
    add_job ctest "$ctest_weight" build-dev ctest_in ctest "$valgrind_build" -E "$timing_tests|$cluster_tests"
fi
wanted fuzz && add_job build-fuzz "$small_build_weight" "" \
    configure_and_build fuzz "$fuzz_build" -- "${fuzz_targets[@]}"
wanted tsan && add_job build-tsan "$small_build_weight" "" \
    configure_and_build tsan "$tsan_build" -- concurrency_test
wanted asan && add_job asan-ctest "$ctest_weight" build-asan asan_ctest
if wanted fuzz; then
    for target in "${fuzz_targets[@]}"; do
        add_job "fuzz-$target" 1 build-fuzz fuzz_run "$target"
    done
fi
wanted tsan && add_job tsan-concurrency_test 2 build-tsan tsan_run
if wanted valgrind; then
    valgrind_suites -entries_test
    valgrind_rest
fi
echo "sanitize: steps $steps: ${#job_names[@]} jobs, up to $job_slots slots at once; logs in $log_dir"
run_jobs "$job_slots" "$log_dir"
job_summary "$steps"
