#!/bin/sh
# Makes the data root the tool's tests move: the benchmarks' tree with three jobs, ten flows, ten
# logs of 4 KiB and its large files at 64 KiB. What is copied and rewritten matters to the tests,
# not how much; the whole is still larger than the small file system a test fills.
# make-test-dataroot.sh GENERATOR FOLDER
set -eu
rm -rf "$2"
python3 - "$1" "$2" <<'PY'
import importlib.machinery
import sys
import types

# The generator's file name holds a hyphen, so it is loaded from its path.
loader = importlib.machinery.SourceFileLoader("make_dataroot", sys.argv[1])
generator = types.ModuleType(loader.name)
loader.exec_module(generator)
generator.FLOWS = 10
generator.LOGS = 10
generator.LOG_SIZE = 4096
generator.LARGE_FILE_SIZE = 64 * 1024
sys.argv = [sys.argv[1], "--documents", sys.argv[2], "3"]
generator.main()
PY
