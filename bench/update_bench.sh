#!/bin/sh
# Run by hand: in the sandbox, RUNS updates of one patch whose system archive
# unpacks to MB megabytes (half of it data that does not compress); prints the
# time of the updater's staging against a bare "xz -dc" of the same archive to
# the same volume, and of its checksum verification of the boot partition
# against one run of the checksum tool over the same files. The updater's
# steps are timed from its own progress writes. At the default size each run
# verifies about half a gigabyte, so that on a fast machine starting the tool
# once a file does not decide the ratio (the time of those starts alone is
# printed beside it: on a slow or loaded machine they do), and the sums over
# the runs take seconds (the default size holds about 3 GB of memory). A step
# without a time gives no ratio: the bench says which and fails.
#   bench/update_bench.sh [BUILD_DIR] [MB] [RUNS]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
BENCH=1 SYSTEM_MB=${2:-1024} BENCH_RUNS=${3:-5} "$src/tools/demo.sh" "$build" > "$out" ||
    status=$?
sed -n '/^== Bench/,$p' "$out"
if [ "$status" -ne 0 ]; then
    echo "update_bench: the bench failed (status $status)" >&2
    exit 1
fi
for step in staging verification; do
    grep -q "^$step by the updater .* ratio [0-9]" "$out" || {
        echo "update_bench: no ratio for the $step" >&2
        exit 1
    }
done
