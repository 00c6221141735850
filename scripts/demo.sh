#!/usr/bin/env bash
# Builds the modules when needed, then runs the demo in octave-cli: BER/FER
# sweeps (veltrin_ber) of two LDPC codes over BPSK/AWGN with both decoding
# rules, a table of bit and frame error rates, and a BER/FER plot.
# usage: scripts/demo.sh [--tiny] [--png FILE] [--table FILE] [--build-dir DIR]
#   --tiny           a two-point sweep of a few words (seconds instead of a minute)
#   --png FILE       where the plot goes (default: <build dir>/veltrin_demo.png)
#   --table FILE     where the table goes too (default: <build dir>/veltrin_demo.txt)
#   --build-dir DIR  CMake build folder holding mex/ (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
png=""
table=""
tiny=false
while [ $# -gt 0 ]; do
    case $1 in
        --tiny) tiny=true ;;
        --png) png=${2:?--png needs a file}; shift ;;
        --table) table=${2:?--table needs a file}; shift ;;
        --build-dir) build=${2:?--build-dir needs a folder}; shift ;;
        *) echo "usage: $0 [--tiny] [--png FILE] [--table FILE] [--build-dir DIR]" >&2; exit 2 ;;
    esac
    shift
done
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
ensure_packages "${demo_packages[@]}"

mkdir -p "$build"
build=$(cd "$build" && pwd)
[ -n "$png" ] || png=$build/veltrin_demo.png
[ -n "$table" ] || table=$build/veltrin_demo.txt
case $png in /*) ;; *) png=$PWD/$png ;; esac
case $table in /*) ;; *) table=$PWD/$table ;; esac
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target mex_modules -j"$(nproc)"

quote() { printf "%s" "${1//\'/\'\'}"; }
# Run from a scratch folder so that no .m file there can shadow a module.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system --eval \
    "addpath('$(quote "$root/matlab")'); veltrin_demo('module_dir', '$(quote "$build/mex")', 'png', '$(quote "$png")', 'table', '$(quote "$table")', 'tiny', $tiny);"
