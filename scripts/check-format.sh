#!/usr/bin/env bash
# Fails when a C++ source of the repository differs from what .clang-format makes of it. Without git
# (or outside a clone) every source below the root counts, build trees aside.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if command -v git >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h'
else
  find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 -n 32 -P "$(nproc)" clang-format --dry-run --Werror
