#!/usr/bin/env bash
# Makes the installable Octave package veltrin-<version>.tar.gz: the helpers
# and the modules' help files from matlab/, the build manifest with every
# source it names and the headers of their folders, and the Makefile that
# builds the manifest's modules at install time.
# usage: matlab/package/make_dist.sh [output_dir]      (default: build/dist)
# The package's COPYING is the project's licence file (LICENSE, LICENSE.md,
# LICENSE.txt or COPYING at the top), or $VELTRIN_LICENSE_FILE when set.
# The package date is that of $SOURCE_DATE_EPOCH, else of the last commit,
# else today; archive metadata are fixed, so equal inputs give an equal file.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build/dist}

version=$(sed -n 's/^Version: *//p' "$here/DESCRIPTION")
[ -n "$version" ] || { echo "make_dist: no Version in $here/DESCRIPTION" >&2; exit 1; }

licence=${VELTRIN_LICENSE_FILE:-}
if [ -z "$licence" ]; then
    for name in LICENSE LICENSE.md LICENSE.txt COPYING; do
        if [ -f "$root/$name" ]; then licence=$root/$name; break; fi
    done
fi
[ -n "$licence" ] && [ -f "$licence" ] || {
    echo "make_dist: no licence file (LICENSE or COPYING at $root, or VELTRIN_LICENSE_FILE)" >&2
    exit 1
}

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    epoch=$SOURCE_DATE_EPOCH
elif epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
    :
else
    epoch=$(date +%s)
fi
day=$(date -u -d "@$epoch" +%F)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=veltrin-$version
pkg=$stage/$name
mkdir -p "$pkg/inst/private" "$pkg/src"

sed "s/^Date:.*/Date: $day/" "$here/DESCRIPTION" > "$pkg/DESCRIPTION"
cp "$licence" "$pkg/COPYING"
cp "$here/post_install.m" "$pkg/post_install.m"

# The manifest's sources (paths from the project root) and its modules.
manifest=$root/modules.manifest
modules=$(sed 's/#.*//' "$manifest" | awk '$1 == "module" { print $2 }')
sources=$(sed 's/#.*//' "$manifest" |
    awk '$1 == "core" || $1 == "host" { for (i = 2; i <= NF; ++i) print $i }
         $1 == "module" { for (i = 3; i <= NF; ++i) print $i }' | sort -u)
[ -n "$modules" ] || { echo "make_dist: no module line in $manifest" >&2; exit 1; }

# Helpers, demo and the modules' help files; the source-tree build script
# has no use in an installed package, so See also lines do not name it there,
# and the toolbox listing becomes the package's INDEX.
for file in "$root"/matlab/*.m; do
    case $(basename "$file") in build_modules.m | Contents.m) continue ;; esac
    cp "$file" "$pkg/inst/"
done
for module in $modules; do
    help=$root/matlab/help/$module.m
    [ -f "$help" ] || { echo "make_dist: module $module has no help file matlab/help/$module.m" >&2; exit 1; }
    cp "$help" "$pkg/inst/"
done
for file in "$root"/matlab/private/*.m; do
    [ -f "$file" ] && cp "$file" "$pkg/inst/private/"
done
for file in "$pkg"/inst/*.m; do
    sed -i -E '/^%.*See also/{s/, BUILD_MODULES//g; s/BUILD_MODULES, //g}' "$file"
done

# The manifest, the sources it names, and every header of their folders and
# of every folder of common/.
cp "$here/src/Makefile" "$pkg/src/Makefile"
cp "$manifest" "$pkg/src/modules.manifest"
version_script=$(sed 's/#.*//' "$manifest" | awk '$1 == "version_script" { print $2 }')
[ -z "$version_script" ] || cp "$root/$version_script" "$pkg/src/$version_script"
dirs=$( (cd "$root" && find common -mindepth 1 -type d; for source in $sources; do dirname "$source"; done) | sort -u)
for source in $sources; do
    [ -f "$root/$source" ] || { echo "make_dist: $source of modules.manifest does not exist" >&2; exit 1; }
    mkdir -p "$pkg/src/$(dirname "$source")"
    cp "$root/$source" "$pkg/src/$source"
done
for dir in $dirs; do
    mkdir -p "$pkg/src/$dir"
    for file in "$root/$dir"/*.h; do
        [ -f "$file" ] && cp "$file" "$pkg/src/$dir/"
    done
done

# The package's INDEX is the toolbox listing matlab/Contents.m, less what the
# package does not ship: its heading gives the title, each "% <category>"
# line followed by "%   <name> - <purpose>" lines a category. It must then
# name every function of inst/.
contents=$root/matlab/Contents.m
{
    sed -n '1s/^% *[^:]*: *\(.\)/veltrin >> \u\1/p' "$contents"
    awk -v inst="$pkg/inst" '
        /^%   [a-z][a-z0-9_]* +- / {
            if ((getline line < (inst "/" $2 ".m")) <= 0) next
            close(inst "/" $2 ".m")
            if (category != "") { print category; category = "" }
            print " " $2
            next
        }
        /^% [A-Z]/ { category = substr($0, 3); next }
        { category = "" }' "$contents"
} > "$pkg/INDEX"
listed=$(sed -n 's/^ \+//p' "$pkg/INDEX" | sort)
present=$(cd "$pkg/inst" && ls -1 ./*.m | sed 's|^\./||; s/\.m$//' | sort)
if [ "$listed" != "$present" ]; then
    echo "make_dist: matlab/Contents.m and the functions of the package differ (< listed, > shipped):" >&2
    diff <(echo "$listed") <(echo "$present") >&2 || true
    exit 1
fi

mkdir -p "$out"
tarball=$(cd "$out" && pwd)/$name.tar.gz
(cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -cf - "$name") |
    gzip -n -9 > "$tarball"
echo "$tarball"
