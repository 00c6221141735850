#!/usr/bin/env bash
# Installs the Octave package tarball into a scratch prefix (nothing outside it
# is touched), loads it and checks it with check_package.m: the modules build
# and load, both decode, the helpers pass their tests, the demo runs.
# usage: matlab/package/test_dist.sh <veltrin-<version>.tar.gz>
# Set VERBOSE=1 to see the install's compiler commands.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 <package tarball>" >&2; exit 2; }
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
verbose=""
[ -n "${VERBOSE:-}" ] && verbose=", '-verbose'"
octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system --eval "
  pkg('prefix', '$work/share', '$work/arch');
  pkg('local_list', '$work/octave_packages');
  pkg('global_list', '$work/octave_packages_global');
  pkg('install', '-local', '$tarball'$verbose);
  pkg('load', 'veltrin');
  addpath('$here');
  check_package('$work');
"
echo "package test passed: $tarball"
