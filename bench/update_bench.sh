#!/bin/sh
# Run by hand: an update whose system archive unpacks to about 200 MB, in the
# sandbox; prints the time of the updater's staging against a bare
# "xz -dc" of the same archive to the same volume, and of its checksum
# verification of the boot partition against one run of the checksum tool
# over the same files.
#   bench/update_bench.sh [BUILD_DIR] [MB]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
BENCH=1 SYSTEM_MB=${2:-200} "$src/tools/demo.sh" "$build" | sed -n '/^== Bench/,$p'
