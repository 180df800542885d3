#!/bin/sh
# Runs the old-root check's fuzz target for a bounded time as a test: with a seed of its own each
# run (BRIVEL_FUZZ_SEED gives one), which it prints so that a failure can be replayed, with the
# dictionary of the check's tokens; first over the corpus of ordinary documents, then for a part of
# the time over the deep ones, each of which costs the check its whole reading budget. New inputs go
# to a folder of the build tree, never into the sources; a failing input is written beside it.
# Usage: run-fuzz.sh FUZZER CORPUS DEEP_CORPUS DICTIONARY WORK_DIR SECONDS
set -eu
fuzzer=$1 corpus=$2 deep=$3 dictionary=$4 work=$5 seconds=$6
seed=${BRIVEL_FUZZ_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom) % 2147483646 + 1 ))}
deepSeconds=$(( seconds * 3 / 10 > 1 ? seconds * 3 / 10 : 1 ))
echo "fuzzing with -seed=$seed for ${seconds} s; to replay: BRIVEL_FUZZ_SEED=$seed ctest -R OldRootCheckFuzz," \
     "or run $fuzzer on the crash- file it names"
run() {
  rm -rf "$work/found-$1"
  mkdir -p "$work/found-$1"
  BRIVEL_FUZZ_DEEP=$1 "$fuzzer" -seed="$seed" -dict="$dictionary" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$2" -print_final_stats=1 -artifact_prefix="$work/" "$work/found-$1" "$3"
}
run off $(( seconds - deepSeconds )) "$corpus"
run only "$deepSeconds" "$deep"
