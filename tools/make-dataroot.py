#!/usr/bin/python3
"""Makes the standard data root that the copy, rewrite and removal benchmarks work on.

    make-dataroot.py DIR [JOBS]

The tree holds the server settings (settings/settingsNew.xml), five tickets in each of JOBS job
folders (default 1000), 200 flows, 50 logs and 8 large 16 MiB files. Sizes and contents come from
one fixed seed, so every run and every machine gets the same tree, byte for byte: with 1000 jobs
about 5,300 files and 168 MB.
"""
import os
import random
import sys

SEED = 7
TICKETS_PER_JOB = 5
FLOWS = 200
LARGE_FILES = 8
LARGE_FILE_SIZE = 16 * 1024 * 1024
LOGS = 50
LOG_SIZE = 100000


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make-dataroot.py DIR [JOBS]")
    root = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else 1000
    draw = random.Random(SEED)

    def write(relative, size):
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(draw.randbytes(size))

    # The order of the draws decides every size and byte: keep it when adding to the tree.
    write("settings/settingsNew.xml", 4000)
    for job in range(jobs):
        for ticket in range(TICKETS_PER_JOB):
            write(f"tickets/job{job:05d}/t{ticket}.xml", draw.randint(500, 6000))
    for flow in range(FLOWS):
        write(f"flows/flow{flow:04d}.sflow", draw.randint(2000, 40000))
    for large in range(LARGE_FILES):
        write(f"Backing/big{large}.pdf", LARGE_FILE_SIZE)
    for log in range(LOGS):
        write(f"Logs/log{log}.txt", LOG_SIZE)


if __name__ == "__main__":
    main()
