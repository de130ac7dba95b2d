#!/bin/sh
# Checks an installation made with `make install DESTDIR=DEST PREFIX=PREFIX`: exactly the
# program, its manual page and the documents, under PREFIX and nowhere else, and the
# installed program answering a golden transcript.
#
# usage: check-install.sh DEST PREFIX TRANSCRIPT
set -eu
dest=$1
prefix=$2
transcript=$3
here=$(dirname "$0")

expected='bin/rozodiru
share/doc/rozodiru/LICENSE
share/doc/rozodiru/README.md
share/doc/rozodiru/Zazoriru.txt
share/man/man1/rozodiru.1'
installed=$(cd "$dest" && find . -type f | sed "s|^\.$prefix/||" | LC_ALL=C sort)
if [ "$installed" != "$expected" ]; then
    echo "installed files differ from the expected ones:" >&2
    printf '%s\n' "$expected" >"$dest.expected"
    printf '%s\n' "$installed" | diff "$dest.expected" - >&2 || true
    rm -f "$dest.expected"
    exit 1
fi
[ -x "$dest$prefix/bin/rozodiru" ] || { echo "bin/rozodiru is not executable" >&2; exit 1; }
sh "$here/run-transcript.sh" "$dest$prefix/bin/rozodiru" "$transcript"
