#!/bin/sh
# Runs inside the sandbox (it writes under /tmp): makes the seed corpora with the
# library's own writers, then runs each fuzz target for SECONDS. A finding is
# printed as "FOUND <target> <file>" and its bytes in Base64 on the next line,
# for fuzz.sh to keep; the exit status is 1 when there was one.
#   run.sh BUILD_DIR SECONDS [TARGET]   (TARGET: one target's name without "_fuzz")
set -u
build=$1
seconds=$2
only=${3:-*}
corpus=/tmp/fuzz-corpus
found=/tmp/fuzz-found
mkdir -p "$corpus" "$found"
"$build/tests/fuzz/make_seeds" "$corpus" || exit 2
status=0
for target in "$build"/tests/fuzz/${only}_fuzz; do
  name=$(basename "$target")
  mkdir -p "$corpus/$name"
  echo "== $name ($seconds s)"
  # The RSS limit guards the fuzzed process; a per-allocation limit would also
  # fire in the verifier children of the record database, which may fail.
  if ! "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -malloc_limit_mb=1048576 \
      -artifact_prefix="$found/$name-" "$corpus/$name" >"/tmp/$name.log" 2>&1; then
    status=1
    tail -n 40 "/tmp/$name.log"
  fi
  grep -E '^(#[0-9]+.*DONE|Done [0-9]+ runs)' "/tmp/$name.log" | tail -n 1
  for f in "$found/$name"-*; do
    [ -f "$f" ] || continue
    echo "FOUND $name $(basename "$f")"
    base64 -w0 "$f"
    echo
  done
done
exit $status
