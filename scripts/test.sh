#!/usr/bin/env bash
# Every test: a normal build, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; both run the whole suite, and a compiler warning fails either build,
# as does a source that is not formatted as .clang-format says.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
jobs=$(nproc)
status=0
bash "$root/scripts/check-format.sh" || { echo "sources differ from .clang-format: run clang-format -i on them" >&2; status=1; }
# Line tables are all a failing test's backtrace needs; full debug information would cost a third
# of the build.
bash "$root/scripts/build.sh" "$root/build" -DBRIVEL_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --timeout 600) || status=1
bash "$root/scripts/build.sh" "$root/build-asan" -DBRIVEL_SANITIZE=ON -DBRIVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DBRIVEL_WERROR=ON
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "$jobs" --timeout 900) || status=1
exit $status
