#!/bin/sh
# Builds the kernel fuzzer's seed corpus: for every function, the orders whose last panel or
# tile is cut short (n mod 16 of 15 and 0, at 79, 80, 255 and 256), real and complex, on a
# fresh pool and on running workers, each with a few runs of awkward cells.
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
function=0
while [ $function -lt 20 ]; do
    for order in 16 79 80 255 256; do
        for flags in 0 1 2 3; do
            low=$(((order - 1) % 256))
            high=$(((order - 1) / 256))
            workers=$(((order + flags) % 15))
            # Ordinary cells in long runs, with zeros, infinities, NaNs, tiny and huge ones
            # between them.
            printf "$(octal $function)$(octal $low)$(octal $high)$(octal $workers)$(octal $flags)\370\001\360\003\350\004\340\005\006\007\002" \
                >"$out/f$function-n$order-x$flags"
        done
    done
    function=$((function + 1))
done
