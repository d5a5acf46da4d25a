#!/bin/sh
# The demo: an update of a simulated appliance from start to end, run in the
# project's sandbox so that nothing of this machine changes.
#   tools/demo.sh [BUILD_DIR]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
sandbox="$build/tests/sandbox"
[ -x "$sandbox" ] && [ -x "$build/updater/updater" ] || {
    echo "demo: build first (make build): no $sandbox or $build/updater/updater" >&2
    exit 1
}
exec "$sandbox" --bind-ro "$src" --bind-ro "$build" \
    --tmpfs /proc/sys/kernel --tmpfs /sys/class --hostname kvx-demo -- \
    /bin/sh "$src/tools/demo-appliance.sh" "$build/updater/updater"
