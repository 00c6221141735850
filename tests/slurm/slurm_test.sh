#!/usr/bin/env bash
# The Slurm route of veltrin_ber for real: starts a private Slurm of three
# nodes, each slurmd in a network namespace of its own, runs sweeps through
# sbatch and checks them against a local run: spread over the nodes, with a
# node lost mid-sweep and Slurm's requeue on, and with it off (the lost
# blocks resubmitted); stops every daemon and deletes the namespaces at the
# end, also when a check fails or the test is interrupted.
# usage: tests/slurm/slurm_test.sh MODULE_DIR
#   MODULE_DIR  folder of the built modules (veltrin_batch, veltrin_awgn)
# Exits 77 (CTest's skip) with the reason when this machine cannot run it:
# the programs are missing, this is not root, network namespaces cannot be
# made, or the daemons do not come up.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
module_dir=$(cd "${1:?usage: $0 MODULE_DIR}" && pwd)

skip() {
    echo "SKIPPED: the Slurm test cannot run here: $*"
    exit 77
}
for program in munged slurmctld slurmd sbatch squeue scancel sinfo ip nsenter octave-cli; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh lists slurm-wlm, munge, iproute2, util-linux)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start jobs, and namespaces need root (this runs as $(id -un))"

# shellcheck source=slurm_cluster.sh
source "$here/slurm_cluster.sh"
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
    slurm_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
started=$SECONDS
slurm_start "$work/slurm" 3 || skip "$slurm_failure"
echo "Slurm is up in $((SECONDS - started)) s: nodes ${slurm_nodes[*]} at $slurm_subnet.11-13 (a namespace each)," \
    "controller at $slurm_subnet.1, $(nproc) CPUs here; configuration $SLURM_CONF"

quote() { printf "%s" "${1//\'/\'\'}"; }
cd "$work"
# A bound well inside CTest's, so that a job that never runs still ends here
# and the trap stops the daemons.
status=0
timeout 420 octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system --eval \
    "addpath('$(quote "$root/matlab")'); addpath('$(quote "$module_dir")'); addpath('$(quote "$here")'); exit(~slurm_sweep_check('$(quote "$work")', 'veltrin-$$-'));" ||
    status=$?
echo "The Slurm test took $((SECONDS - started)) s"
exit $status
