#!/bin/sh
# Checks the Debian package that `make package` built in BUILD: its name, version (the
# project's) and section, the package checker's verdict (no error; skipped, with a note,
# where lintian is not installed), and the program as extracted from it answering 1+2.
#
# usage: check-package.sh BUILD
set -eu
build=$1
here=$(dirname "$0")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/rozodiru_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no package $deb" >&2; exit 1; }

for field in "Package rozodiru" "Version $version" "Section math"; do
    name=${field%% *}
    want=${field#* }
    got=$(dpkg-deb -f "$deb" "$name")
    if [ "$got" != "$want" ]; then
        echo "$deb: $name is \"$got\", not \"$want\"" >&2
        exit 1
    fi
done
echo "$deb: Depends: $(dpkg-deb -f "$deb" Depends | grep . || echo none)"

if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error --info --pedantic "$deb"
    echo "lintian: no error"
else
    echo "lintian not found: the package was not checked"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
dpkg-deb -x "$deb" "$work/root"
printf '=== the extracted program\n> 1+2\n3\n\n' >"$work/sum.txt"
sh "$here/run-transcript.sh" "$work/root/usr/bin/rozodiru" "$work/sum.txt"
