#!/bin/sh
# Builds the kernel fuzzer's seed corpus: for every function, orders whose last panel is one
# short of whole or whole (n mod 16 of 15 and 0, from 15 to 256; each folded below the
# function's largest order), real and complex, on a fresh pool and on running workers, with
# ordinary cells, and at the whole ones mild cells too, at 80 and 256 awkward ones as well.
#
# Usage: seed-kernels.sh OUT_DIR
#
# An input is the function, the order less one (two bytes, low first), the worker count less
# two, the flags (1 complex, 2 a fresh pool), then the cell kinds (see kernel_fuzzer.cpp).
# OUT_DIR is emptied first.
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 OUT_DIR" >&2
    exit 2
fi
out=$1
mkdir -p "$out"
find "$out" -mindepth 1 -maxdepth 1 -type f -delete

octal() { printf '\\%03o' "$1"; }
# The cell kinds after the header: ordinary cells only; ordinary ones with zeros, negatives,
# tiny and faintly complex ones between them; and with infinities, NaNs and huge ones too,
# which end most decompositions early.
plain='\370'
mild='\370\001\360\002\350\005\340\007'
awkward='\370\001\360\003\350\004\340\005\006\007\002'
function=0
while [ $function -lt 20 ]; do
    for order in 15 16 79 80 143 144 175 176 255 256; do
        sets=plain
        [ $((order % 16)) -eq 0 ] && sets="plain mild"
        [ $((order % 176)) -eq 80 ] && sets="plain mild awkward"
        for flags in 0 1 2 3; do
            low=$(((order - 1) % 256))
            high=$(((order - 1) / 256))
            workers=$(((order + flags) % 15))
            header="$(octal $function)$(octal $low)$(octal $high)$(octal $workers)$(octal $flags)"
            for cells in $sets; do
                eval "kinds=\$$cells"
                printf "$header$kinds" >"$out/f$function-n$order-x$flags-$cells"
            done
        done
    done
    function=$((function + 1))
done
