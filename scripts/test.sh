#!/usr/bin/env bash
# Runs every test on a fresh Debian or Ubuntu machine: installs what is
# missing, builds the core, the modules and the tests in build/, runs ctest
# (C++ suites and the tests inside Octave) together with the sanitizer,
# valgrind and short fuzzing runs (scripts/sanitize.sh, in parallel over the
# cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
ensure_packages "${demo_packages[@]}" "${test_packages[@]}"

# The plain build and ctest run as jobs beside the sanitizer builds and runs
# (the plain build side by side with the ASan build, the longest chain), so
# the cores stay busy from the start to the end.
SANITIZE_STEPS="ctest ${SANITIZE_STEPS:-asan valgrind tsan fuzz stress}" bash "$root/scripts/sanitize.sh"
echo "All tests passed."
