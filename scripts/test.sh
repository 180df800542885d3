#!/usr/bin/env bash
# Every test: a normal build, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; both run the whole suite, and a compiler warning fails either build,
# as does a source that is not formatted as .clang-format says.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
jobs=$(nproc)
status=0
# The sanitized build compiles beside the format check, the plain build and its tests, at a lower
# priority: it takes the cores the plain build leaves idle and those the plain tests leave while
# they wait for their processes and servers. Its output is shown once its turn comes.
mkdir -p "$root/build-asan"
setsid -w nice -n 10 bash "$root/scripts/build.sh" "$root/build-asan" -DBRIVEL_SANITIZE=ON -DBRIVEL_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >"$root/build-asan/build.log" 2>&1 &
asan_build=$!
trap 'kill -- -$asan_build 2>/dev/null || true' EXIT
bash "$root/scripts/check-format.sh" || { echo "sources differ from .clang-format: run clang-format -i on them" >&2; status=1; }
# The plain build is the run command's: after it, nothing is left to compile here.
bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --timeout 600) || status=1
asan_built=0
wait $asan_build && asan_built=1
trap - EXIT
cat "$root/build-asan/build.log"
[ $asan_built = 1 ] || exit 1
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "$jobs" --timeout 900) || status=1
exit $status
