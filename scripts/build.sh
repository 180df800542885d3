#!/usr/bin/env bash
# Configures and builds one tree: build.sh DIR [cmake options...]
# The configure step is quiet when it succeeds and shows everything it said when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
mkdir -p "$dir"
if ! cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  echo "configuring $dir failed" >&2
  exit 1
fi
cmake --build "$dir" --parallel "$(nproc)"
