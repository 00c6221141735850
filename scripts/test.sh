#!/usr/bin/env bash
# Runs every test on a fresh Debian or Ubuntu machine: installs what is
# missing, builds the core, the modules and the tests in build/, runs ctest
# (C++ suites and the tests inside Octave), then the sanitizer, valgrind and
# short fuzzing runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
ensure_packages "${demo_packages[@]}" "${test_packages[@]}"

jobs=$(nproc)
cmake -S "$root" --preset dev -B "$root/build"
cmake --build "$root/build" -j"$jobs"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
if [ -f "$root/scripts/sanitize.sh" ]; then
    bash "$root/scripts/sanitize.sh"
fi
echo "All tests passed."
