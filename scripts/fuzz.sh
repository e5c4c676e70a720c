#!/usr/bin/env bash
# fuzz.sh BUILD_DIR SECONDS: runs every fuzz target of BUILD_DIR for SECONDS on a scratch copy of
# its seed corpus (the seeds in fuzz/corpus/ stay untouched). The random seed is fixed
# (VARNEL_FUZZ_SEED, default 1) so that a run can be repeated; VARNEL_FUZZ_SEED=0 lets libFuzzer
# draw one, for longer hunts. A finding is copied to fuzz-findings/ with the target's name.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1; seconds=${2:-10}; seed=${VARNEL_FUZZ_SEED:-1}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
found=0
for f in "$build"/fuzz_*; do
  [ -x "$f" ] || continue
  found=1
  name=$(basename "$f"); name=${name#fuzz_}
  mkdir -p "$work/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
  echo "fuzz: $name for ${seconds}s"
  bin=$(realpath "$f")
  ( cd "$work" && "$bin" -seed="$seed" -max_total_time="$seconds" -print_final_stats=0 \
      -artifact_prefix="$work/$name-" "$work/$name" 2>"$work/$name.log" ) || {
    tail -n 40 "$work/$name.log"
    mkdir -p fuzz-findings && cp "$work/$name"-* fuzz-findings/ 2>/dev/null || true
    echo "fuzz: $name failed (seed $seed); findings in fuzz-findings/"; exit 1
  }
done
[ "$found" -eq 1 ] || { echo "fuzz: no targets in $build"; exit 1; }
