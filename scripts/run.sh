#!/usr/bin/env bash
# The main job: builds everything, then runs the data-root move tool's demonstration (a small data
# root in a private temporary folder moved to a new folder, the data service's stand-in told). The
# usage agent's demonstration is scripts/demo-agent.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/demo-tool.sh" "$root/build"
