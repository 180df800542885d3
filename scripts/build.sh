#!/usr/bin/env bash
# Configures and builds one tree: build.sh DIR [cmake options...]
# Every tree is built as the test command builds it: a compiler warning fails the build, and the
# default build type keeps line tables only (all a failing test's backtrace needs; full debug
# information would cost a third of the build). The run command and the test command therefore
# build build/ alike, and the second finds it built. Options given after DIR come later and win.
# The configure step is quiet when it succeeds and shows everything it said when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
mkdir -p "$dir"
if ! cmake -S "$root" -B "$dir" -G Ninja -DBRIVEL_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  "$@" >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  echo "configuring $dir failed" >&2
  exit 1
fi
cmake --build "$dir" --parallel "$(nproc)"
