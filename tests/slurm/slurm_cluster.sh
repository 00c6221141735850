# Sourced by the Slurm test: starts a private single-node Slurm (munged,
# slurmctld, slurmd on 127.0.0.1) whose every file lives in one temporary
# folder, and stops it by the daemons' PIDs. A munge or Slurm already running
# on the machine is left alone: own key, own socket, own ports.
#   slurm_start DIR   configures and starts; exports SLURM_CONF; returns 1
#                     (with the reason in slurm_failure) when it cannot
#   slurm_stop        stops every daemon slurm_start started and waits for it

slurm_pids=()
slurm_failure=""

# A TCP port nothing listens on (a connection to it is refused).
free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && \
           ! (exec 3<>"/dev/tcp/127.0.0.1/$((port + 1))") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local deadline=$((SECONDS + $2))
    until eval "$1" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

slurm_start() {
    local dir=$1
    local node port cpus
    node=$(hostname -s)
    cpus=$(nproc)
    port=$(free_port) || { slurm_failure="no free port pair found"; return 1; }
    mkdir -p "$dir"/{munge,state,spool,log}
    chmod 700 "$dir/munge"
    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
    chmod 600 "$dir/munge/munge.key"
    munged --foreground --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/munge/munged.seed" >"$dir/log/munged.out" 2>&1 &
    slurm_pids+=($!)
    if ! wait_for "[ -S '$dir/munge/munge.socket' ]" 10; then
        slurm_failure="munged did not start: $(tail -n 3 "$dir/log/munged.out" "$dir/log/munged.log" 2>/dev/null)"
        return 1
    fi
    cat >"$dir/slurm.conf" <<CONF
ClusterName=veltrintest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
SchedulerParameters=sched_interval=1
MpiDefault=none
SwitchType=switch/none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
KillWait=2
MinJobAge=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
    slurm_pids+=($!)
    slurmd -D -f "$SLURM_CONF" -N "$node" >"$dir/log/slurmd.out" 2>&1 &
    slurm_pids+=($!)
    if ! wait_for "sinfo -h -n '$node' -o %t | grep -qx idle" 30; then
        slurm_failure="the node did not become idle: $(tail -n 5 "$dir"/log/slurm*.log "$dir"/log/slurm*.out 2>/dev/null)"
        return 1
    fi
}

slurm_stop() {
    local pid
    # Jobs first (this cluster's only, through its SLURM_CONF), so that no
    # task outlives the daemons; then the daemons in reverse order of start.
    if [ ${#slurm_pids[@]} -ge 3 ]; then
        scancel --me >/dev/null 2>&1 || true
        wait_for "[ -z \"\$(squeue --me -h -o %i 2>/dev/null)\" ]" 15 || true
    fi
    for ((k = ${#slurm_pids[@]} - 1; k >= 0; k--)); do
        pid=${slurm_pids[k]}
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    slurm_pids=()
}
