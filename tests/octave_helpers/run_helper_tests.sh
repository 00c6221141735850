#!/usr/bin/env bash
# Runs the Octave tests of the toolbox helpers in matlab/, the demo and the
# helpers' use of the two modules; exits non-zero when any test fails.
# usage: tests/octave_helpers/run_helper_tests.sh [module_dir]
#   module_dir  folder of the built modules (then required); without it the
#               project's build/mex is used when present, else the tests that
#               call the modules are skipped.
# The standard codes come from $VELTRIN_CODES_DIR, else ../shared/codes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
module_dir=""
if [ $# -ge 1 ]; then
    module_dir=$(cd "$1" && pwd)
fi
quote() { printf "%s" "${1//\'/\'\'}"; }
# A scratch working folder: nothing in it can shadow a module.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system --eval \
    "addpath('$(quote "$root/matlab/tests")'); exit(~run_helper_tests('$(quote "$module_dir")'));"
