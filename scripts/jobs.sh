# shellcheck shell=bash
# Sourced by sanitize.sh: a small scheduler that runs jobs (shell functions
# or commands) in parallel, each with a weight (the cores it keeps busy) and
# the jobs it needs first, as many at once as the slots allow. Each job's
# output goes to <logs>/<job>.log; a failed job's log is printed.

job_names=()
declare -A job_weight=() job_elastic=() job_deps=() job_cmd=() job_state=() job_seconds=() job_line=()

# Adds a job: name, weight, the names of the jobs it needs (space separated,
# all added before it), then the command and its arguments. A weight written
# "w+" makes the job elastic: it starts once half its weight is free, takes up
# to w slots and finds the number it got in $JOB_SLOTS (a build's or ctest's
# -j). A name added twice keeps its first definition.
add_job() {
    local name=$1 weight=$2 deps=$3
    shift 3
    [ -n "${job_state[$name]:-}" ] && return 0
    job_names+=("$name")
    job_weight[$name]=${weight%+}
    job_elastic[$name]=0
    [ "$weight" != "${weight%+}" ] && job_elastic[$name]=1
    job_deps[$name]=$deps
    job_cmd[$name]=$(printf '%q ' "$@")
    job_state[$name]=pending
}

# Prints the number of job slots: the cores this process may use, at most one
# per given MB of memory available to it (the memory cgroup's limit counts).
default_job_slots() {
    local per_job_mb=$1 cores avail_mb limit slots
    cores=$(nproc)
    avail_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
    limit=$(cat /sys/fs/cgroup/memory.max 2>/dev/null || echo max)
    if [ "$limit" != max ] && [ $((limit / 1048576)) -lt "$avail_mb" ]; then
        avail_mb=$((limit / 1048576))
    fi
    slots=$((avail_mb / per_job_mb))
    [ "$slots" -gt "$cores" ] && slots=$cores
    [ "$slots" -lt 1 ] && slots=1
    echo "$slots"
}

# Runs every added job, given the slot count and the log folder. Jobs start in
# the order they were added once the jobs they need have passed; a job whose
# needed job failed is skipped. A ready job that does not fit the free slots
# holds back the jobs after it, so a wide job is not starved by narrow ones
# (the order is the priority).
# Ctrl-C or a TERM stops every running job.
run_jobs() {
    local slots=$1 logs=$2 free=$1 name dep state pid rc start
    local -A pid_job=() started=() granted=()
    local t0=$EPOCHREALTIME
    # Each job in its own process group, so stopping one stops all it started.
    set -m
    trap 'for pid in "${!pid_job[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done; echo "sanitize: stopped"; exit 130' INT TERM
    while :; do
        for name in "${job_names[@]}"; do
            [ "${job_state[$name]}" = pending ] || continue
            state=ready
            for dep in ${job_deps[$name]}; do
                case ${job_state[$dep]} in
                    passed) ;;
                    failed | skipped) state=skipped ;;
                    *) [ $state = ready ] && state=waiting ;;
                esac
            done
            if [ $state = skipped ]; then
                job_state[$name]=skipped
                job_seconds[$name]=0
                printf '[%6s] skipped  %s (needs %s)\n' "$(elapsed "$t0")" "$name" "${job_deps[$name]}"
                continue
            fi
            [ $state = ready ] || continue
            local weight=${job_weight[$name]} least
            [ "$weight" -gt "$slots" ] && weight=$slots
            least=$weight
            [ "${job_elastic[$name]}" = 1 ] && least=$(((weight + 1) / 2))
            [ "$least" -le "$free" ] || break
            [ "$weight" -gt "$free" ] && weight=$free
            free=$((free - weight))
            granted[$name]=$weight
            job_state[$name]=running
            started[$name]=$EPOCHREALTIME
            (
                export JOB_SLOTS=$weight
                eval "${job_cmd[$name]}"
            ) >"$logs/$name.log" 2>&1 </dev/null &
            pid_job[$!]=$name
        done
        [ ${#pid_job[@]} -eq 0 ] && break
        wait -n -p pid "${!pid_job[@]}"
        rc=$?
        name=${pid_job[$pid]}
        unset "pid_job[$pid]"
        free=$((free + granted[$name]))
        start=${started[$name]}
        job_seconds[$name]=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
        job_line[$name]=$(tail -n 1 "$logs/$name.log" | cut -c1-160)
        if [ $rc -eq 0 ]; then
            job_state[$name]=passed
            printf '[%6s] ok %7ss  %s: %s\n' "$(elapsed "$t0")" "${job_seconds[$name]}" "$name" "${job_line[$name]}"
        else
            job_state[$name]=failed
            printf '[%6s] FAILED %7ss  %s (exit %d), log %s:\n' "$(elapsed "$t0")" "${job_seconds[$name]}" \
                "$name" "$rc" "$logs/$name.log"
            tail -n 300 "$logs/$name.log" | sed 's/^/    | /'
        fi
    done
    set +m
    trap - INT TERM
    job_wall=$(elapsed "$t0")
}

# Prints the time since the given $EPOCHREALTIME as m:ss.
elapsed() {
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { s = int(b - a); printf "%d:%02d", s / 60, s % 60 }'
}

# Prints how long each job took (longest first), then for each step given
# (space separated; a job belongs to the step its name starts with; a failed
# build fails the steps through the jobs it skips) whether it passed. Returns non-zero if any job failed or was
# skipped.
job_summary() {
    local name s bad passed=() failed=()
    echo "sanitize: job times (wall, longest first):"
    for name in "${job_names[@]}"; do
        printf '%s\t%s\t%s\n' "${job_seconds[$name]:-0}" "${job_state[$name]}" "$name"
    done | sort -t$'\t' -k1,1gr | awk -F'\t' '{ printf "  %8.1f s  %-8s %s\n", $1, $2, $3 }'
    for s in $1; do
        bad=0
        for name in "${job_names[@]}"; do
            case $name in "$s"-* | "$s") ;; *) continue ;; esac
            [ "${job_state[$name]}" = passed ] || bad=1
        done
        if [ $bad = 0 ]; then passed+=("$s"); else failed+=("$s"); fi
    done
    echo "sanitize: passed: ${passed[*]:-none}; failed: ${failed[*]:-none} (wall $job_wall)"
    [ ${#failed[@]} -eq 0 ]
}
