#!/bin/sh
# Makes the data root the tool's tests move: the benchmarks' tree with three jobs, its large files
# cut to 64 KiB (what is copied matters to the tests, not how much).
# make-test-dataroot.sh GENERATOR FOLDER
set -eu
rm -rf "$2"
python3 "$1" --documents "$2" 3
for blob in "$2"/Backing/*; do
  truncate -s 64K "$blob"
done
