#!/usr/bin/python3
"""Makes the standard data root that the copy, rewrite and removal benchmarks work on.

    make-dataroot.py [--documents] DIR [JOBS]

The tree holds the server settings (settings/settingsNew.xml), five tickets in each of JOBS job
folders (default 1000), 200 flows, 50 logs and 8 large 16 MiB files. Sizes and contents come from
one fixed seed, so every run and every machine gets the same tree, byte for byte: with 1000 jobs
about 5,300 files and 168 MB.

With --documents the settings file, the tickets and the flows are XML documents of the same sizes
whose paths lie under DIR (made absolute), as the data-root move rewrites them; everything else
stays as without it.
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


def settings_document(root):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n<Settings>\n <Group name="ApplicationData">\n'
        f'  <UserPreference QSettingsKey="ApplicationData/ApplicationDataRoot">{root}</UserPreference>\n'
        f'  <UserPreference QSettingsKey="Logging/TextLogsFolder">{root}/Logs</UserPreference>\n'
        ' </Group>\n', "</Settings>\n", f"  <!-- {root}/Backing -->\n")


def ticket_document(root, job, ticket):
    return (
        f'<?xml version="1.0" encoding="UTF-8"?>\n<JobTicket id="job{job:05d}-{ticket}">\n'
        f' <Job folder="{root}/tickets/job{job:05d}" backing="{root}/Backing/big{job % LARGE_FILES}.pdf"/>\n',
        "</JobTicket>\n", f" <Path>{root}/Logs/log{job % LOGS}.txt</Path>\n")


def flow_document(root, flow):
    return (
        f'<?xml version="1.0" encoding="UTF-8"?>\n<Flow version="9" name="flow{flow:04d}">\n'
        f' <Element kind="folder" path="{root}/tickets"/>\n',
        "</Flow>\n", f' <Element kind="output" path="{root}/Backing/flow{flow:04d}"/>\n')


def padded(parts, size):
    """The document of exactly `size` bytes (or its bare frame when that is longer)."""
    head, tail, line = (part.encode() for part in parts)
    body = head
    while len(body) + len(line) + len(tail) <= size:
        body += line
    gap = size - len(body) - len(tail)
    if gap >= 7:
        body += b"<!--" + b" " * (gap - 7) + b"-->"
    return body + tail


def main():
    arguments = sys.argv[1:]
    documents = bool(arguments) and arguments[0] == "--documents"
    if documents:
        arguments = arguments[1:]
    if len(arguments) not in (1, 2):
        sys.exit("usage: make-dataroot.py [--documents] DIR [JOBS]")
    root = arguments[0]
    jobs = int(arguments[1]) if len(arguments) == 2 else 1000
    absolute_root = os.path.abspath(root)
    draw = random.Random(SEED)

    def write(relative, size, document=None):
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = draw.randbytes(size)  # drawn also for documents, so later files stay the same
        with open(path, "wb") as out:
            out.write(padded(document, size) if documents and document else data)

    # The order of the draws decides every size and byte: keep it when adding to the tree.
    write("settings/settingsNew.xml", 4000, settings_document(absolute_root))
    for job in range(jobs):
        for ticket in range(TICKETS_PER_JOB):
            write(f"tickets/job{job:05d}/t{ticket}.xml", draw.randint(500, 6000),
                  ticket_document(absolute_root, job, ticket))
    for flow in range(FLOWS):
        write(f"flows/flow{flow:04d}.sflow", draw.randint(2000, 40000), flow_document(absolute_root, flow))
    for large in range(LARGE_FILES):
        write(f"Backing/big{large}.pdf", LARGE_FILE_SIZE)
    for log in range(LOGS):
        write(f"Logs/log{log}.txt", LOG_SIZE)


if __name__ == "__main__":
    main()
