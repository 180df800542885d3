#!/usr/bin/env bash
# The main job: builds everything, then runs the usage agent's demonstration (a local recorder
# stands in for the analytics service; the sender posts a configuration, a privacy mode, a start,
# events, a stop and quit, and the script prints what arrived).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/demo-agent.sh" "$root/build"
