#!/bin/sh
# Run by hand: bench/config_bench.sh [BUILD_DIR]. Runs config_bench in the sandbox
# twice: on /tmp (tmpfs there, where fsync costs nothing) and on an ext4 volume on a
# loop device, as the appliance's "/etc" lies on its system partition.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
exec "$build/tests/sandbox" --bind-ro "$src" --bind-ro "$build" -- /bin/sh -c '
set -eu
bench=$1/bench/config_bench
echo "== config_bench on /tmp (tmpfs)"
"$bench"
truncate -s 256M /tmp/ext4.img
mkfs.ext4 -q -F /tmp/ext4.img
loop=$(losetup -f --show /tmp/ext4.img)
mkdir -p /mnt/ext4
mount -t ext4 "$loop" /mnt/ext4
echo "== config_bench on ext4 ($loop)"
CONFIG_BENCH_DIR=/mnt/ext4 "$bench" || status=$?
umount /mnt/ext4
losetup -d "$loop"
exit "${status:-0}"
' config_bench "$build"
