#!/bin/sh
# Builds the fuzzer's seed corpus from the golden transcripts.
#
# Usage: seed-corpus.sh TRANSCRIPT_DIR OUT_DIR
#
# In a transcript, "=== title" starts a case with a fresh session and "> text" is an input
# line. Each case becomes one seed holding its input lines in order (a whole session), and
# each distinct input line also becomes a seed of its own. OUT_DIR is emptied first, so the
# seeds always follow the transcripts as they are now.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 TRANSCRIPT_DIR OUT_DIR" >&2
    exit 2
fi
transcripts=$1
out=$2
mkdir -p "$out"
find "$out" -mindepth 1 -maxdepth 1 -type f -delete

for file in "$transcripts"/*.txt; do
    [ -e "$file" ] || continue
    stem=$(basename "$file" .txt)
    LC_ALL=C awk -v out="$out" -v stem="$stem" '
        /^=== / { ++n; session = out "/" stem "-" n; next }
        n && /^> / {
            text = substr($0, 3)
            printf "%s\n", text >> session
            close(session)
            if (!(text in seen)) {
                seen[text] = 1
                line = out "/" stem "-line-" (++k)
                printf "%s\n", text > line
                close(line)
            }
        }
    ' "$file"
done
count=$(find "$out" -type f | wc -l)
if [ "$count" -eq 0 ]; then
    echo "no input lines found in $transcripts/*.txt" >&2
    exit 1
fi
echo "seed corpus: $count inputs in $out"
