#!/bin/sh
# Runs inside the sandbox (it writes under /tmp): makes the seed corpora with the
# library's own writers, then runs each fuzz target for SECONDS. A finding is
# printed as "FOUND <target> <file>" and its bytes in Base64 on the next line,
# for fuzz.sh to keep; the exit status is 1 when there was one.
#   run.sh BUILD_DIR SECONDS
set -u
build=$1
seconds=$2
corpus=/tmp/fuzz-corpus
found=/tmp/fuzz-found
mkdir -p "$corpus" "$found"
"$build/tests/fuzz/make_seeds" "$corpus" || exit 2
status=0
for target in "$build"/tests/fuzz/*_fuzz; do
  name=$(basename "$target")
  mkdir -p "$corpus/$name"
  echo "== $name ($seconds s)"
  if ! "$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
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
