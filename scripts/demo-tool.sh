#!/usr/bin/env bash
# Demonstrates BrivelDataRootMove end to end. Everything lives in a private temporary folder: a
# small data root (settings, tickets in job folders, flows, logs), the settings store pointing at
# it, the product's port file and the data service's stand-in, which the tool starts itself.
# With a usable display the dialog opens for you; without one (a server, CI) the tool as its tests
# build it (the same program with a scripted driver) runs under Xvfb, the new folder is typed and
# Move pressed for you, and a picture of the dialog is saved.
# Builds nothing: demo-tool.sh [BUILD_DIR] (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/BrivelDataRootMove.app/Contents/MacOS/BrivelDataRootMove
driven=$build/tests/datarootmove/driven/BrivelDataRootMove.app/Contents/MacOS/BrivelDataRootMove
[ -x "$tool" ] || { echo "demo-tool: $tool is not built" >&2; exit 1; }
[ -f "$build/BrivelDataService/webmain.js" ] || { echo "demo-tool: the data service is not laid out in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/datarootmove-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
old=$work/roots/old
new=$work/roots/new
screenshot=$build/datarootmove-dialog.png
python3 "$root/tools/make-dataroot.py" --documents "$old" 3
mkdir -p "$new" "$work/config/Talmero" "$work/data/Talmero/Brivel"

# The server's settings folder, as the tool reads it from the settings store.
printf '[General]\nSettingsFolder=%s/settings\n' "$old" > "$work/config/Talmero/Brivel Server.conf"
# A free port for the data service: it listens on the port after the first of the range.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cr=$'\r'
printf '#BEGINPREFS%s%s"BrivelServicesPortsRange"%s#BEGINDICT%s"FirstPortInRange" "%s"%s#ENDDICT%s#ENDPREFS%s' \
  "$cr" "$cr" "$cr" "$cr" "$((port - 1))" "$cr" "$cr" "$cr" > "$work/data/Talmero/Brivel/PortsSettings.prefs"

export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work
export BRIVEL_DATA_SERVICE_RECORD=$work/requests

summary() {  # summary FOLDER
  if [ -d "$1" ]; then
    printf '  %s: %s files, %s\n' "$1" "$(find "$1" -type f | wc -l)" "$(du -sh "$1" | cut -f1)"
  else
    printf '  %s: gone\n' "$1"
  fi
}
echo "Before the move:"
summary "$old"
summary "$new"
echo "  a ticket: $(grep -o '<Job [^>]*>' "$old/tickets/job00001/t0.xml")"

display_usable() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo > /dev/null; then
    xdpyinfo > /dev/null 2>&1
  else
    [ -S "/tmp/.X11-unix/X${DISPLAY#*:}" ] || [ -S "/tmp/.X11-unix/X$(echo "${DISPLAY#*:}" | cut -d. -f1)" ]
  fi
}

status=0
if display_usable; then
  echo
  echo "The dialog opens on $DISPLAY. Type (or browse to) this folder as the new data root and press Move:"
  echo "  $new"
  "$tool" || status=$?
else
  echo
  [ -x "$driven" ] || { echo "demo-tool: $driven is not built" >&2; exit 1; }
  echo "No usable display: the tool runs under Xvfb and the dialog is answered with $new"
  rm -f "$screenshot"
  # Xvfb runs no window manager, so Qt's focus requests draw harmless protocol warnings. The
  # tool's own status is taken from the pipeline, whatever sed ends with.
  set +e
  BRIVEL_DRM_DRIVE=$new BRIVEL_DRM_DRIVE_SCREENSHOT=$screenshot QT_LOGGING_RULES='qt.qpa.xcb=false' \
    xvfb-run -a -s "-screen 0 1024x768x24" "$driven" | sed 's/^/  window: /'
  status=${PIPESTATUS[0]}
  set -e
  [ -f "$screenshot" ] && echo "  a picture of the dialog: $screenshot"
fi
echo "BrivelDataRootMove ended with status $status"

echo
echo "After the move:"
summary "$old"
summary "$new"
if [ -f "$new/tickets/job00001/t0.xml" ]; then
  echo "  the ticket: $(grep -o '<Job [^>]*>' "$new/tickets/job00001/t0.xml")"
  echo "  files under tickets/ and flows/ still naming the old root: $(grep -rl "$old" "$new/tickets" "$new/flows" | wc -l)"
  echo "  settings file: $(grep -o '<UserPreference QSettingsKey="ApplicationData/ApplicationDataRoot">[^<]*' "$new/settings/settingsNew.xml" | sed 's/.*>//')"
fi
echo "  settings store: $(grep SettingsFolder "$work/config/Talmero/Brivel Server.conf")"
echo "What the data service was told:"
if [ -f "$work/requests" ]; then
  python3 - "$work/requests" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    request = json.loads(line)
    body = json.dumps(json.loads(request["body"])) if request["body"] else "(no body)"
    print(f"  {request['method']} {request['path']} content type {request['contentType'] or '(none)'}: {body}")
PY
else
  echo "  (nothing)"
fi
exit "$status"
