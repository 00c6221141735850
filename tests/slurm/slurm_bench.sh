#!/usr/bin/env bash
# Figures of a 64800-bit sweep on the private three-node Slurm of the test
# (slurm_cluster.sh): the merged result against a local run of the same
# sweep, the times, and each task's peak memory (VmHWM from the tasks' logs;
# the cluster has no accounting database for sacct). Prints figures; it
# checks only that the merged counts equal the local run's (exit 1 if not).
# usage: tests/slurm/slurm_bench.sh MODULE_DIR [CODES_DIR]
# Exits 77 with the reason where Slurm or the code cannot be had here.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
module_dir=$(cd "${1:?usage: $0 MODULE_DIR [CODES_DIR]}" && pwd)
codes_dir=${2:-${VELTRIN_CODES_DIR:-$root/../shared/codes}}
code=$codes_dir/DVB-S2_64800x32400.alist
[ -f "$code" ] || { echo "SKIPPED: $code not found"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: the cluster needs root"; exit 77; }
# shellcheck source=slurm_cluster.sh
source "$here/slurm_cluster.sh"
work=$(mktemp -d)
chmod 755 "$work"
trap 'slurm_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
slurm_start "$work/slurm" 3 || { echo "SKIPPED: $slurm_failure"; exit 77; }
echo "three nodes of 2 CPUs, $(nproc) cores here"
quote() { printf "%s" "${1//\'/\'\'}"; }
timeout 1200 octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system --eval "
addpath('$(quote "$root/matlab")'); addpath('$(quote "$module_dir")');
[H, name] = alist_read('$(quote "$code")');
code = veltrin_code(H, 'name', name);
sweep = {'frame_errors', Inf, 'max_words', 64, 'seed', 3, 'progress', false};
points = [0.6 0.75 0.9];
t = tic; local = veltrin_ber(code, points, sweep{:}); t_local = toc(t);
t = tic;
slurm = veltrin_ber(code, points, sweep{:}, 'backend', 'slurm', 'job_dir', '$(quote "$work")/job', 'tasks', 3, ...
                    'cpus_per_task', 2, 'wait', true, 'progress', false);
t_slurm = toc(t);
keep = {'ebno_db', 'words', 'bit_errors', 'frame_errors', 'undetected_errors', 'mean_iterations', 'stopped_by'};
same = isequal(rmfield(slurm, setdiff(fieldnames(slurm), keep)), rmfield(local, setdiff(fieldnames(local), keep)));
printf('points %s, %d words each, blocks of %d words\n', mat2str(points), local(1).words, ...
       max(1, round(2^20 / 64800)));
printf('local run (automatic threads): %.1f s; Slurm, 3 tasks of 2 threads on 3 nodes: %.1f s\n', t_local, t_slurm);
printf('frame errors %s, bit errors %s; merged result identical to the local run: %s\n', ...
       mat2str([local.frame_errors]), mat2str([local.bit_errors]), mat2str(same));
logs = dir('$(quote "$work")/job/logs/*_*.out');
for k = 1:numel(logs)
  text = fileread(fullfile(logs(k).folder, logs(k).name));
  mb = regexp(text, 'peak memory (\d+) MB', 'tokens');
  nodes = regexp(text, '^\S+ \S+ \S+ (\S+)', 'tokens', 'once', 'lineanchors');
  if ~isempty(mb)
    printf('task log %s (node %s): %d blocks, peak memory %s MB\n', logs(k).name, nodes{1}, numel(mb), mb{end}{1});
  end
end
exit(~same);"
