#!/bin/sh
# Builds the kernel fuzzer's seed corpus: for every function, a few orders whose last panel
# is one short of whole or whole (n mod 16 of 15 and 0, each folded below the function's
# largest order), real and complex, on a fresh pool and on running workers, with ordinary,
# mild and awkward cells. Few enough that CI's half minute gets past them.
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
    # order:flags:cells. The complex ones at 79 and 80 on running workers; the others on a
    # fresh pool, where a complex decomposition shares from about 136 on.
    for seed in 79:1:plain 80:1:plain 80:0:mild 144:3:plain 255:2:plain 256:3:mild \
        256:0:awkward; do
        order=${seed%%:*}
        rest=${seed#*:}
        flags=${rest%%:*}
        cells=${rest#*:}
        low=$(((order - 1) % 256))
        high=$(((order - 1) / 256))
        workers=$(((order + flags) % 15))
        eval "kinds=\$$cells"
        printf "$(octal $function)$(octal $low)$(octal $high)$(octal $workers)$(octal $flags)$kinds" \
            >"$out/f$function-n$order-x$flags-$cells"
    done
    function=$((function + 1))
done
