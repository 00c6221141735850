# Sourced by the Slurm test: starts a private Slurm of several nodes on this
# machine and stops it again. Each node's slurmd runs in a network namespace
# of its own with its own address on a private bridge; slurmctld and munged
# run in the root namespace, slurmctld listening on the bridge's address.
# Every file lives in one temporary folder; munge has its own key and
# socket, Slurm its own ports, so a munge or Slurm already running on the
# machine is left alone. The namespaces reach the controller and each other
# only: the bridge has no route out and the namespaces no default route.
#   slurm_start DIR [NODES]  configures and starts NODES (3) nodes n1, n2, ...;
#                            exports SLURM_CONF; returns 1 (with the reason in
#                            slurm_failure) when it cannot
#   slurm_node_pids NODE     the PIDs of every process in NODE's namespace
#                            (its slurmd, slurmstepd and tasks)
#   slurm_lose_node NODE     kills every process of NODE's namespace at once
#   slurm_stop               stops every daemon slurm_start started, waits for
#                            it, then deletes the namespaces and the bridge

slurm_pids=()
slurm_nodes=()
slurm_netns=()
slurm_links=()
slurm_failure=""
slurm_subnet=""

# A TCP port nothing listens on at the address $1 (a connection is refused).
free_port() {
    local port
    for _ in $(seq 200); do
        port=$((20000 + RANDOM % 40000))
        if ! (exec 3<>"/dev/tcp/$1/$port") 2>/dev/null && ! (exec 3<>"/dev/tcp/$1/$((port + 1))") 2>/dev/null; then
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

# A /24 of 10.0.0.0/8 that no interface of this machine uses, from the PID
# (several test runs at once get different ones).
pick_subnet() {
    local a b
    for k in $(seq 0 40); do
        a=$((100 + ($$ + k) % 150))
        b=$((($$ / 150 + 7 * k) % 250 + 1))
        if ! ip -o -4 addr show | grep -q " 10\.$a\.$b\."; then
            echo "10.$a.$b"
            return 0
        fi
    done
    return 1
}

# The network: a bridge with the controller's address .1 and one namespace
# per node, joined to it by a veth pair, with the node's address .(10 + k).
start_network() {
    local n_nodes=$1 tag=vt$$ ns k
    slurm_subnet=$(pick_subnet) || { slurm_failure="no free private subnet found"; return 1; }
    ip link add "${tag}br" type bridge 2>/dev/null || {
        slurm_failure="cannot create a bridge (ip link add type bridge): no network administration here"
        return 1
    }
    slurm_links+=("${tag}br")
    ip addr add "$slurm_subnet.1/24" dev "${tag}br" && ip link set "${tag}br" up || {
        slurm_failure="cannot configure the bridge ${tag}br"
        return 1
    }
    for ((k = 1; k <= n_nodes; k++)); do
        ns=veltrin-$$-n$k
        ip netns add "$ns" 2>/dev/null || { slurm_failure="cannot create network namespace $ns"; return 1; }
        slurm_netns+=("$ns")
        ip link add "${tag}n$k" type veth peer name "${tag}n${k}p" || {
            slurm_failure="cannot create a veth pair for $ns"
            return 1
        }
        slurm_links+=("${tag}n$k")
        ip link set "${tag}n$k" master "${tag}br" up &&
            ip link set "${tag}n${k}p" netns "$ns" &&
            ip -n "$ns" link set "${tag}n${k}p" name eth0 &&
            ip -n "$ns" addr add "$slurm_subnet.$((10 + k))/24" dev eth0 &&
            ip -n "$ns" link set eth0 up &&
            ip -n "$ns" link set lo up || {
            slurm_failure="cannot configure the network of $ns"
            return 1
        }
        slurm_nodes+=("n$k")
    done
    wait_for "nsenter --net=/run/netns/veltrin-$$-n1 bash -c '(exec 3<>/dev/tcp/$slurm_subnet.1/9) 2>&1 | grep -q refused'" 10 || {
        slurm_failure="the namespaces do not reach the bridge address $slurm_subnet.1"
        return 1
    }
}

slurm_start() {
    local dir=$1 n_nodes=${2:-3} port k node nodes
    local controller cpus=2
    controller=$(hostname -s)
    mkdir -p "$dir"/{munge,state,spool,log,run}
    chmod 700 "$dir/munge"
    start_network "$n_nodes" || return 1
    port=$(free_port "$slurm_subnet.1") || { slurm_failure="no free port pair found"; return 1; }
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
    nodes=$(IFS=,; echo "${slurm_nodes[*]}")
    # Short timeouts, so that a lost node is declared down within seconds:
    # the controller pings the nodes every SlurmdTimeout/3 s and sets one
    # DOWN when it has not answered for SlurmdTimeout s.
    cat >"$dir/slurm.conf" <<CONF
ClusterName=veltrintest
SlurmctldHost=$controller($slurm_subnet.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket,cred_expire=10
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.%n.log
SlurmdParameters=config_overrides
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
SlurmdTimeout=5
MessageTimeout=3
TCPTimeout=2
BatchStartTimeout=20
KillWait=2
MinJobAge=300
InactiveLimit=0
NodeName=DEFAULT CPUs=$cpus State=UNKNOWN
CONF
    for ((k = 1; k <= n_nodes; k++)); do
        echo "NodeName=n$k NodeAddr=$slurm_subnet.$((10 + k)) NodeHostname=n$k" >>"$dir/slurm.conf"
    done
    echo "PartitionName=test Nodes=$nodes Default=YES MaxTime=INFINITE State=UP" >>"$dir/slurm.conf"
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
    slurm_pids+=($!)
    for ((k = 1; k <= n_nodes; k++)); do
        node=n$k
        mkdir -p "$dir/spool/$node"
        # nsenter, not ip netns exec: that one remounts /sys for the namespace,
        # which hides the cgroup file system slurmd needs.
        nsenter --net="/run/netns/veltrin-$$-n$k" slurmd -D -f "$SLURM_CONF" -N "$node" >"$dir/log/slurmd.$node.out" 2>&1 &
        slurm_pids+=($!)
    done
    if ! wait_for "[ \"\$(sinfo -h -p test -t idle -o %D)\" = $n_nodes ]" 40; then
        slurm_failure="the $n_nodes nodes did not become idle: $(sinfo -h -N -o '%N %t' 2>&1 | tr '\n' ' ')
$(tail -n 5 "$dir"/log/slurm*.log "$dir"/log/slurm*.out 2>/dev/null)"
        return 1
    fi
}

slurm_node_pids() {
    ip netns pids "veltrin-$$-$1" 2>/dev/null
}

slurm_lose_node() {
    local pids
    pids=$(slurm_node_pids "$1")
    [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
    wait_for "[ -z \"\$(ip netns pids veltrin-$$-$1)\" ]" 10
}

slurm_stop() {
    local pid ns link
    # Jobs first (this cluster's only, through its SLURM_CONF), so that no
    # task outlives the daemons; then the daemons in reverse order of start;
    # then whatever still runs in a node's namespace (a task of a lost node).
    if [ ${#slurm_pids[@]} -ge 3 ]; then
        scancel --me >/dev/null 2>&1 || true
        wait_for "[ -z \"\$(squeue --me -h -t R,CG -o %i 2>/dev/null)\" ]" 15 || true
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
    for ns in "${slurm_netns[@]}"; do
        pid=$(ip netns pids "$ns" 2>/dev/null)
        [ -z "$pid" ] || kill -KILL $pid 2>/dev/null || true
        ip netns del "$ns" 2>/dev/null || true
    done
    slurm_netns=()
    for link in "${slurm_links[@]}"; do
        ip link del "$link" 2>/dev/null || true
    done
    slurm_links=()
}
