#!/bin/sh
# `make fuzz`: runs every fuzz target of BUILD_DIR in the sandbox for SECONDS
# each and keeps what they find in BUILD_DIR/fuzz-found/ (a damaged database
# found there belongs in tests/fuzz/bdb_found/, which the damage test reads).
#   fuzz.sh BUILD_DIR SECONDS [TARGET]
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
out="$build/fuzz-found"
mkdir -p "$out"
log="$build/fuzz.log"
set +e
"$build/tests/sandbox" --bind-ro "$src" --bind-ro "$build" -- \
  /bin/sh "$src/tests/fuzz/run.sh" "$build" "$seconds" "${3:-*}" | tee "$log"
status=$?
set -e
# A "FOUND target file" line is followed by the file's bytes in Base64.
awk -v out="$out" '/^FOUND /{ name = out "/" $3; getline; print $0 > (name ".b64"); close(name ".b64") }' "$log"
for f in "$out"/*.b64; do
  [ -f "$f" ] || continue
  base64 -d "$f" >"${f%.b64}" && rm -f "$f"
done
grep -q '^FOUND ' "$log" && { echo "fuzz: findings in $out" >&2; exit 1; }
exit $status
