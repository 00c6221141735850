#!/usr/bin/env bash
# Builds a scratch module from a tiny manifest by every build route this
# machine has, and calls it in Octave: CMake (mkoctfile objects and modules,
# and cmake --install), build_modules.m, and the Octave package (make_dist.sh, pkg install). The
# scratch tree holds the project's build files and this folder's scratch/
# sources; its manifest is scratch/modules.manifest plus the project's flags,
# warnings and version script lines. Each route's module must give the right
# values, show its help file and export mexFunction alone. Also checks that a
# broken source stops build_modules with the compiler's own message and no
# word about OpenMP, and that CMake refuses a manifest naming a missing
# source, with the line.
# usage: tests/manifest/build_routes.sh [cmake]     (cmake: default "cmake")
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
cmake_program=${1:-cmake}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
octave_run=(octave-cli --no-gui --no-history --no-init-file --no-site-file --quiet --no-window-system)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A scratch project: the build files of this one, the scratch sources, a help
# file and a toolbox listing for the scratch module.
make_tree() {
    local tree=$1
    mkdir -p "$tree/matlab/help" "$tree/matlab/package"
    cp "$root/CMakeLists.txt" "$root/LICENSE" "$tree/"
    cp "$root/matlab/CMakeLists.txt" "$root/matlab/build_modules.m" "$tree/matlab/"
    cp -r "$root/matlab/package/." "$tree/matlab/package/"
    cp -r "$here/scratch" "$tree/scratch"
    mv "$tree/scratch/scratch_twice.m" "$tree/matlab/help/"
    mv "$tree/scratch/Contents.m" "$tree/matlab/"
    { cat "$tree/scratch/modules.manifest"; grep -E '^(flags|warnings|matlab_libs|version_script) ' "$root/modules.manifest"; } \
        > "$tree/modules.manifest"
    local script
    script=$(awk '$1 == "version_script" { print $2 }' "$tree/modules.manifest")
    [ -z "$script" ] || cp "$root/$script" "$tree/$script"
    rm "$tree/scratch/modules.manifest"
}

# Calls the scratch module from folder $2 (added first to the path) and
# checks its value, that help reads the help file beside it and that it
# exports mexFunction alone.
check_module() {
    local route=$1 dir=$2 out exports
    exports=$(nm -D --defined-only "$dir/scratch_twice.mex" | awk '{ print $NF }' | tr '\n' ' ')
    [ "$exports" = "mexFunction " ] || fail "$route: the module exports more than mexFunction: $exports"
    if out=$(cd "$work" && "${octave_run[@]}" --eval "
        addpath('$dir');
        assert(exist('scratch_twice'), 3);
        assert(scratch_twice(3), [6 0.5 27]);
        assert(~isempty(strfind(help('scratch_twice'), 'Scratch module of the build-route test')));
        disp('scratch_twice(3) = [6 0.5 27]');" 2>&1); then
        echo "$route: $(echo "$out" | grep 'scratch_twice(3)')"
    else
        fail "$route: the scratch module does not work from $dir:"
        echo "$out"
    fi
}

tree=$work/tree
make_tree "$tree"

# CMake: the modules only (BUILD_TESTING off: no stand-in, no test suites).
if "$cmake_program" -S "$tree" -B "$work/cmake" -DBUILD_TESTING=OFF >"$work/cmake.log" 2>&1 &&
    "$cmake_program" --build "$work/cmake" -j"$(nproc)" >>"$work/cmake.log" 2>&1; then
    check_module cmake "$work/cmake/mex"
    # Installed into a prefix: one folder for addpath.
    if "$cmake_program" --install "$work/cmake" --prefix "$work/prefix" >>"$work/cmake.log" 2>&1; then
        check_module "cmake --install" "$work/prefix/share/veltrin"
    else
        fail "cmake --install: the scratch module did not install:"
        tail -n 20 "$work/cmake.log"
    fi
else
    fail "cmake: the scratch module did not build:"
    tail -n 40 "$work/cmake.log"
fi

# build_modules.m in Octave.
if (cd "$work" && "${octave_run[@]}" --eval "addpath('$tree/matlab'); build_modules('$work/bm');") \
    >"$work/build_modules.log" 2>&1; then
    check_module build_modules "$work/bm"
else
    fail "build_modules: the scratch module did not build:"
    cat "$work/build_modules.log"
fi

# The Octave package, installed into a scratch prefix.
mkdir -p "$work/pkg"
if tarball=$(bash "$tree/matlab/package/make_dist.sh" "$work/dist" 2>"$work/dist.log") &&
    listing=$(tar tzf "$tarball") && grep -q 'src/scratch/scratch_more.cpp$' <<<"$listing" &&
    (cd "$work" && "${octave_run[@]}" --eval "
        pkg('prefix', '$work/pkg/share', '$work/pkg/arch');
        pkg('local_list', '$work/pkg/list');
        pkg('global_list', '$work/pkg/global_list');
        pkg('install', '-local', '$tarball');") >"$work/pkg.log" 2>&1; then
    check_module package "$(dirname "$(find "$work/pkg/arch" -name scratch_twice.mex)")"
else
    fail "package: the scratch module did not build or install:"
    cat "$work/dist.log" "$work/pkg.log" 2>/dev/null | tail -n 40
fi

# A broken module source: build_modules stops with the compiler's message,
# and blames nothing on OpenMP.
broken=$work/broken
make_tree "$broken"
printf 'double scratch_more_cube(double x) { return x * x * undeclared_name; }\n' > "$broken/scratch/scratch_more.cpp"
if (cd "$work" && "${octave_run[@]}" --eval "addpath('$broken/matlab'); build_modules('$work/bm_broken');") \
    >"$work/broken.log" 2>&1; then
    fail "build_modules: a broken source built"
elif ! grep -q "error: .*undeclared_name" "$work/broken.log" || ! grep -q "the build failed" "$work/broken.log"; then
    fail "build_modules: a broken source did not show the compiler's error:"
    cat "$work/broken.log"
elif grep -qi "openmp" "$work/broken.log"; then
    fail "build_modules: a broken source was blamed on OpenMP:"
    cat "$work/broken.log"
else
    echo "build_modules: a broken source stops with the compiler's error, no word about OpenMP"
fi

# A manifest naming a missing source: CMake stops at configure time, naming it.
echo "module scratch_missing scratch/no_such_file.cpp" >> "$broken/modules.manifest"
if "$cmake_program" -S "$broken" -B "$work/cmake_missing" -DBUILD_TESTING=OFF >"$work/missing.log" 2>&1; then
    fail "cmake: a manifest naming a missing source configured"
elif ! grep -q "modules.manifest:[0-9]*: file scratch/no_such_file.cpp does not exist" "$work/missing.log"; then
    fail "cmake: the error for a missing source does not name its manifest line:"
    cat "$work/missing.log"
else
    echo "cmake: a missing source stops the configuration at its manifest line"
fi

[ $failures -eq 0 ] && echo "build routes: all passed"
exit $((failures > 0))
