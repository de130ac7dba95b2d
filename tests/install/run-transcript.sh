#!/bin/sh
# Runs a program, as installed, on golden transcripts: every case of each transcript in a
# fresh process, its input lines on standard input, and the output compared byte for byte
# with the banner, the case's expected output and the farewell. The banner and the farewell
# are what the program writes for an empty input, its last line being the farewell.
#
# usage: run-transcript.sh PROGRAM TRANSCRIPT...
set -eu
LC_ALL=C
export LC_ALL
program=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

"$program" </dev/null >"$work/empty"
lines=$(wc -l <"$work/empty")
head -n $((lines - 1)) "$work/empty" >"$work/banner"
tail -n 1 "$work/empty" >"$work/farewell"

failed=0
cases=0
for transcript in "$@"; do
    rm -f "$work"/case.*
    # One pair of files a case: case.N.in, the lines typed, and case.N.want, the output.
    awk -v dir="$work" '
        /^=== / { n++; name = dir "/case." n; printf "" > (name ".in"); printf "" > (name ".want");
                  titles[n] = substr($0, 5); started = 0; next }
        n == 0 { next }
        /^> / { print substr($0, 3) >> (name ".in"); started = 1; next }
        started { print >> (name ".want") }
        END { for (k = 1; k <= n; k++) print titles[k] > (dir "/titles") }
    ' "$transcript"
    n=0
    while IFS= read -r title; do
        n=$((n + 1))
        cat "$work/banner" "$work/case.$n.want" "$work/farewell" >"$work/expected"
        cases=$((cases + 1))
        status=0
        "$program" <"$work/case.$n.in" >"$work/got" || status=$?
        if [ "$status" -ne 0 ]; then
            echo "FAILED: $transcript: $title: exit status $status" >&2
            failed=$((failed + 1))
        elif ! cmp -s "$work/expected" "$work/got"; then
            echo "FAILED: $transcript: $title" >&2
            diff "$work/expected" "$work/got" >&2 || true
            failed=$((failed + 1))
        fi
    done <"$work/titles"
done
if [ "$failed" -ne 0 ]; then
    echo "$program: $failed of $cases cases differ" >&2
    exit 1
fi
echo "$program: output as in the transcript, cases: $cases"
