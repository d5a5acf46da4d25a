#!/bin/sh
# Run by hand: an update whose system archive unpacks to about 200 MB, in the
# sandbox; prints the time of the updater's staging against a bare
# "xz -dc" of the same archive to the same volume, and of its checksum
# verification of the boot partition against one run of the checksum tool
# over the same files. The machine is noisy: five runs, and the ratios of the
# best times of each.
#   bench/update_bench.sh [BUILD_DIR] [MB] [RUNS]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
runs=${3:-5}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
i=0
while [ "$i" -lt "$runs" ]; do
    i=$((i + 1))
    echo "== Run $i of $runs"
    BENCH=1 SYSTEM_MB=${2:-200} "$src/tools/demo.sh" "$build" | sed -n '/^== Bench/,$p' | tee -a "$out"
done
awk '
/^staging by the updater/ { s = $5; x = $10; if (bs == "" || s < bs) bs = s; if (bx == "" || x < bx) bx = x }
/^verification by the updater/ { v = $5; c = $10; if (bv == "" || v < bv) bv = v; if (bc == "" || c < bc) bc = c }
END {
    printf "\n== Best of %d runs\n", n
    printf "staging by the updater %.3f s, bare xz -dc %.3f s, ratio %.3f\n", bs, bx, bs / bx
    printf "verification by the updater %.3f s, one cksum run %.3f s, ratio %.2f\n", bv, bc, bv / bc
}' n="$runs" "$out"
