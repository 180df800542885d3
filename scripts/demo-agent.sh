#!/usr/bin/env bash
# Demonstrates UsageAgent end to end. A local recorder stands in for the analytics service; the
# agent runs with its folders in a private temporary folder; the sender tool posts a configuration
# (service URL = the recorder, store in the temporary folder), a privacy mode, a start, a few
# events and a custom property, a stop and quit. Then it prints what was in the store before the
# stop, what arrived at the recorder, and the store afterwards.
# Builds nothing: demo-agent.sh [BUILD_DIR] (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
agent=$build/UsageAgent.app/Contents/MacOS/UsageAgent
send=$build/tools/usage-send/usage-send
for program in "$agent" "$send"; do
  [ -x "$program" ] || { echo "demo-agent: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/usage-demo.XXXXXX)
recorder_pid=
agent_pid=
finish() {
  [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null || true
  [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

python3 "$root/scripts/usage-recorder.py" "$work/received" "$work/port" &
recorder_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "demo-agent: the recorder did not start" >&2; exit 1; }
url="http://127.0.0.1:$(cat "$work/port")/usage"
store=$work/usage.db

HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_CACHE_HOME=$work TMPDIR=$work "$agent" &
agent_pid=$!
echo "UsageAgent started (pid $agent_pid), recorder at $url"

post() {  # post ID [TEXT]
  "$send" --pid "$agent_pid" --id "$1" --text "${2-}" || { echo "demo-agent: posting $1 failed" >&2; exit 1; }
  printf '  posted %s %s\n' "$1" "${2-}" | tr '\r' ' '
}
# The agent is reachable once it is in the registry; a privacy mode before the first
# configuration is ignored by the agent, so it serves as the probe.
for _ in $(seq 100); do
  "$send" --pid "$agent_pid" --id 10003 --text 0 2>/dev/null && break
  sleep 0.05
done

cr=$'\r'
post 10000 "#BEGINDICT$cr\"0\" \"5.1\"$cr\"1\" \"1234\"$cr\"2\" \"BR-DEMO\"$cr\"3\" \"$url\"$cr\"4\" \"$store\"$cr\"5\" \"Pro\"$cr\"6\" \"en\"$cr#ENDDICT$cr"
post 10003 "2"
post 10001
post 10004 '"Jobs" "Submitted"'
post 10004 '"Flows" "Opened"'
post 10004 '"Jobs" "Finished"'
post 10005 '"1" "Demo edition"'

show_store() {
  python3 - "$store" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(
    "SELECT kind, category, name, property_index, text FROM records ORDER BY id").fetchall()
for kind, category, name, index, text in rows:
    detail = f"{category} / {name}" if kind == "event" else f"#{index} = {text}" if kind == "property" else ""
    print(f"  {kind:9} {detail}")
if not rows:
    print("  (empty)")
PY
}
# The agent handles what it was sent on its next ticks.
for _ in $(seq 100); do
  [ "$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM records").fetchone()[0])' "$store" 2>/dev/null)" = 4 ] && break
  sleep 0.05
done
echo "In the store, waiting for the stop's synchronisation:"
show_store

post 10002
post 10006
status=0
wait "$agent_pid" || status=$?
agent_pid=
echo "UsageAgent ended with status $status"

echo "Arrived at the recorder:"
python3 - "$work/received" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    for record in json.loads(line)["records"]:
        fields = {k: v for k, v in record.items() if k not in ("product", "time") and v is not None}
        print("  " + ", ".join(f"{k}={v}" for k, v in fields.items()))
PY
echo "In the store afterwards (sent records leave it):"
show_store
exit "$status"
