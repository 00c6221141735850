#!/usr/bin/env bash
# The Slurm route of veltrin_ber for real: starts a private single-node Slurm,
# runs a small sweep through sbatch and checks it against a local run, cancels
# a task and completes the sweep by resubmitting; stops every daemon at the end.
# usage: tests/slurm/slurm_test.sh MODULE_DIR
#   MODULE_DIR  folder of the built modules (veltrin_batch, veltrin_awgn)
# Exits 77 (CTest's skip) with the reason when this machine cannot run Slurm:
# the programs are missing, or the daemons do not come up.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
module_dir=$(cd "${1:?usage: $0 MODULE_DIR}" && pwd)

skip() {
    echo "SKIPPED: the Slurm test cannot run here: $*"
    exit 77
}
for program in munged slurmctld slurmd sbatch squeue scancel sinfo octave-cli; do
    command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh lists slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start jobs (this runs as $(id -un))"

# shellcheck source=slurm_cluster.sh
source "$here/slurm_cluster.sh"
work=$(mktemp -d)
cleanup() {
    slurm_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
slurm_start "$work/slurm" || skip "$slurm_failure"
echo "Slurm is up: node $(hostname -s), $(nproc) CPUs, configuration $SLURM_CONF"

quote() { printf "%s" "${1//\'/\'\'}"; }
cd "$work"
# A bound well inside CTest's, so that a job that never runs still ends here
# and the trap stops the daemons.
timeout 600 octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system --eval \
    "addpath('$(quote "$root/matlab")'); addpath('$(quote "$module_dir")'); addpath('$(quote "$here")'); exit(~slurm_sweep_check('$(quote "$work")'));"
