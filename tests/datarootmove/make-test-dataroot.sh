#!/bin/sh
# Makes the data root the tool's tests move: the benchmarks' tree with three jobs, cut down to ten
# flows and ten logs of 4 KiB, its large files to 64 KiB. What is copied and rewritten matters to
# the tests, not how much; the whole is still larger than the small file system a test fills.
# make-test-dataroot.sh GENERATOR FOLDER
set -eu
rm -rf "$2"
python3 "$1" --documents "$2" 3
for blob in "$2"/Backing/*; do
  truncate -s 64K "$blob"
done
for log in "$2"/Logs/*; do
  case "${log##*/}" in
    log[0-9].txt) truncate -s 4K "$log" ;;
    *) rm -f "$log" ;;
  esac
done
for flow in "$2"/flows/*; do
  case "${flow##*/}" in
    flow000[0-9].sflow) ;;
    *) rm -f "$flow" ;;
  esac
done
