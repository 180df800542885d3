#!/usr/bin/env bash
# Demonstrates BrivelDataRootMove end to end. Everything lives in a private temporary folder: a
# small data root (settings, tickets in job folders, flows, logs), the settings store pointing at
# it, the product's port file and the data service's stand-in, which the tool starts itself.
# With a usable display the dialog opens for you; without one (a server, CI) the tool runs under
# Xvfb and is worked from outside as a person would: xdotool types the new folder into the dialog,
# presses Move and accepts each message box, and pictures of the dialog and of the last message
# are saved.
# Builds nothing: demo-tool.sh [BUILD_DIR] (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tool=$build/BrivelDataRootMove.app/Contents/MacOS/BrivelDataRootMove
[ -x "$tool" ] || { echo "demo-tool: $tool is not built" >&2; exit 1; }
[ -f "$build/BrivelDataService/webmain.js" ] || { echo "demo-tool: the data service is not laid out in $build" >&2; exit 1; }

work=$(mktemp -d /tmp/datarootmove-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
old=$work/roots/old
new=$work/roots/new
screenshot=$build/datarootmove-dialog.png
message_picture=$build/datarootmove-message.png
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

# The tool's visible windows: "ID TITLE" per line.
tool_windows() {  # tool_windows PID
  local window
  for window in $(xdotool search --all --onlyvisible --pid "$1" --name '.*' 2>/dev/null); do
    echo "$window $(xdotool getwindowname "$window" 2>/dev/null)"
  done
}

picture() {  # picture WINDOW FILE
  xwd -silent -id "$1" 2> /dev/null | xwdtopnm 2> /dev/null | pnmtopng > "$2" 2> /dev/null || rm -f "$2"
}

# Runs the tool on the display Xvfb gives and works its windows as a person would: the dialog
# gets the new folder and Move, each message box its OK; after a refusal over the dialog the
# dialog is cancelled. The tool's own status is written to STATUS_FILE: xvfb-run's may differ when
# its own clean-up fails.
drive_tool() {  # drive_tool TOOL NEW_ROOT DIALOG_PICTURE MESSAGE_PICTURE STATUS_FILE
  local tool=$1 new=$2 dialog_picture=$3 message_picture=$4 status_file=$5
  # Xvfb runs no window manager, so Qt's focus requests draw harmless protocol warnings.
  QT_LOGGING_RULES='qt.qpa.xcb=false' "$tool" &
  local pid=$! dialog="" window title
  while kill -0 "$pid" 2>/dev/null; do
    while read -r window title; do
      case $title in
        "Move application data root" | "Application data root" | "Application data root error") ;;
        *) continue ;;  # a step's progress window, or a window not titled yet
      esac
      if [ -z "$dialog" ] && [ "$title" = "Move application data root" ]; then
        dialog=$window
        xdotool windowfocus --sync "$window"
        xdotool key Tab                # from the current root's field to the new root's
        xdotool type --delay 5 "$new"
        xdotool key Tab Tab Tab        # past Browse and Cancel to Move
        sleep 0.3                      # for Qt to paint what was typed
        picture "$window" "$dialog_picture"
        echo "  the dialog: '$new' typed into the new root's field, Move pressed"
        xdotool key space
      elif [ "$window" != "$dialog" ]; then
        sleep 0.3                      # for Qt to paint the new box
        picture "$window" "$message_picture"
        echo "  a message box titled '$title': OK pressed"
        xdotool windowfocus --sync "$window"
        xdotool key Return
        while tool_windows "$pid" | grep -q "^$window "; do sleep 0.05; done
        # The dialog stays open after a refusal of its own; a person would then give up.
        if [ -n "$dialog" ] && tool_windows "$pid" | grep -q "^$dialog "; then
          echo "  the dialog is still open after that refusal: Cancel pressed"
          xdotool windowfocus --sync "$dialog"
          xdotool key Escape
        fi
      fi
    done < <(tool_windows "$pid")
    sleep 0.1
  done
  local status=0
  wait "$pid" || status=$?
  echo "$status" > "$status_file"
}

status=0
if display_usable; then
  echo
  echo "The dialog opens on $DISPLAY. Type (or browse to) this folder as the new data root and press Move:"
  echo "  $new"
  "$tool" || status=$?
else
  echo
  for program in xvfb-run xdotool xwd xwdtopnm pnmtopng; do
    command -v "$program" > /dev/null || { echo "demo-tool: $program is missing (scripts/deps.sh installs it)" >&2; exit 1; }
  done
  echo "No usable display: the tool runs under Xvfb and is worked from outside with xdotool"
  rm -f "$screenshot" "$message_picture"
  # xvfb-run is a POSIX shell script, which passes no exported functions on: they go in the command.
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash -c "$(declare -f drive_tool tool_windows picture); drive_tool \"\$@\"" drive_tool \
    "$tool" "$new" "$screenshot" "$message_picture" "$work/status" || status=$?
  if [ -s "$work/status" ]; then
    status=$(cat "$work/status")
  else
    echo "  xvfb-run ended with status $status before the tool ended"
  fi
  [ -f "$screenshot" ] && echo "  a picture of the dialog: $screenshot"
  [ -f "$message_picture" ] && echo "  a picture of the last message: $message_picture"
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
