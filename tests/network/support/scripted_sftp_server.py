#!/usr/bin/python3
"""Scripted SFTP server for the network tests (python3-paramiko): a server that lies.

Usage: scripted_sftp_server.py HOST_KEY LOG
Serves the user "tester" with the password "secret" (and "nulhome", whose home folder's name holds
NUL, with the same password) on 127.0.0.1 on a free port, prints the port
on its first line and serves until ended. HOST_KEY is an OpenSSH private key file without a
passphrase. Every connection it accepts and every SFTP request it receives is appended to the file
LOG as it arrives. Nothing else is read from or written to disk; the server's tree is made up (the
size of a file as STAT and as FSTAT of its open handle state it):

  /files/true.bin          1,000 bytes, stated as 1,000
  /files/short.bin         100,000 bytes, stated as 1,000,000
  /files/long.bin          1,000,000 bytes, stated as 10
  /files/nofstat.bin       100,000 bytes; FSTAT fails, STAT states 1,000,000
  /files/sizeless.bin      100,000 bytes; FSTAT states no size, STAT states 1,000,000
  /files/nofstat-true.bin  1,000 bytes; FSTAT fails, STAT states 1,000
  /files/unsized.bin       1,000 bytes; FSTAT fails, STAT states no size
  /files/dribble.bin       100,000 bytes of a pattern, stated truly, read at most 1,000 bytes a reply
  /files/dribble-N.bin     the pattern's first N bytes (1,001, 5,000, 29,999, 30,000, 30,001), the same
  /files/dribble-late.bin  the pattern's first 70,000 bytes, read whole below the offset 30,000 and
                           at most 1,000 bytes a reply from there
  /files/dribble-late-end.bin  the same with the pattern's first 45,000 bytes
  /files/stall.bin         1,000 bytes whose first read is answered 5 seconds late
  /walk                    a folder of "a.bin", a name of 300 bytes and "b.bin"
  /walk/a.bin, /walk/b.bin 10 bytes each, stated truly
  /endless                 a folder whose listing never ends
  /million                 a folder of 1,000,001 entries (their names come again every thousand)
  /long-name               a folder of "a", "b", a name of 5,000 bytes, "c" and "d"
  /empty                   an empty folder
  /uploads/keeps-all.bin   takes an upload whole (kept in memory for the connection)
  /uploads/keeps-less.bin  takes an upload but keeps only its first 40,000 bytes
  /uploads/unsized.bin     takes an upload whole; FSTAT fails and STAT states nothing
"""
import functools
import itertools
import socket
import stat
import struct
import sys
import threading
import time

import paramiko
from paramiko.message import Message
from paramiko.sftp import CMD_NAME, CMD_NAMES, SFTP_EOF

USER, PASSWORD = "tester", "secret"
NUL_HOME_USER = "nulhome"
BATCH = 2000  # entries per listing answer (about 30 KB): larger answers, which the SSH layer splits, go slower


class File:
    """A made-up file: its bytes, the size STAT states (None: none), and what FSTAT does ("size":
    states the same, "fail": fails, "none": states no size)."""

    def __init__(self, data, stated, fstat="size", most_per_read=None, first_read_delay=0, short_from=0):
        self.data, self.stated, self.fstat = data, stated, fstat
        self.most_per_read, self.first_read_delay, self.short_from = most_per_read, first_read_delay, short_from


PATTERN = bytes(i * 131 % 251 for i in range(100000))
FILES = {
    "/files/true.bin": File(b"t" * 1000, 1000),
    "/files/short.bin": File(b"s" * 100000, 1000000),
    "/files/long.bin": File(b"l" * 1000000, 10),
    "/files/nofstat.bin": File(b"n" * 100000, 1000000, fstat="fail"),
    "/files/sizeless.bin": File(b"z" * 100000, 1000000, fstat="none"),
    "/files/nofstat-true.bin": File(b"t" * 1000, 1000, fstat="fail"),
    "/files/unsized.bin": File(b"u" * 1000, None, fstat="fail"),
    "/files/dribble.bin": File(PATTERN, len(PATTERN), most_per_read=1000),
    "/files/dribble-late.bin": File(PATTERN[:70000], 70000, most_per_read=1000, short_from=30000),
    "/files/dribble-late-end.bin": File(PATTERN[:45000], 45000, most_per_read=1000, short_from=30000),
    "/files/stall.bin": File(b"w" * 1000, 1000, first_read_delay=5),
    "/walk/a.bin": File(b"a" * 10, 10),
    "/walk/b.bin": File(b"b" * 10, 10),
}
for size in (1001, 5000, 29999, 30000, 30001):
    FILES["/files/dribble-%d.bin" % size] = File(PATTERN[:size], size, most_per_read=1000)
log = open(sys.argv[2], "a", encoding="utf-8", errors="backslashreplace")
log_lock = threading.Lock()


def write_down(line):
    with log_lock:
        log.write(line + "\n")
        log.flush()


def batches(names):
    """Names in batches of at most BATCH, each batch a tuple."""
    names = iter(names)
    while True:
        batch = tuple(itertools.islice(names, BATCH))
        if not batch:
            return
        yield batch


# One batch of short names, sent again and again, then one further name: the listing of a million
# entries costs the server little more than the bytes it sends.
REPEATED = tuple(b"%d" % n for n in range(BATCH))


def listing(path):
    """The entries of a folder as an iterator of batches of names, or None when it is no folder."""
    if path == "/endless":
        return batches(b"e%d" % n for n in itertools.count())
    if path == "/million":
        return itertools.chain(itertools.repeat(REPEATED, 1000000 // BATCH), [(b"m",)])
    if path == "/long-name":
        return iter([(b"a", b"b", b"x" * 5000, b"c", b"d")])
    if path == "/walk":
        return iter([(b"a.bin", b"n" * 300, b"b.bin")])
    if path in ("/", "/files", "/empty"):
        return iter([])
    return None


@functools.lru_cache(maxsize=4)
def entries(batch):
    """Each entry: the name, no long line and attributes with no flags; a batch that comes again is
    not built again."""
    return b"".join(struct.pack(">I", len(n)) + n + b"\0\0\0\0" + b"\0\0\0\0" for n in batch)


def normal(path):
    parts = [p for p in path.split("/") if p and p != "."]
    return "/" + "/".join(parts)


def attributes(path):
    attrs = paramiko.SFTPAttributes()
    attrs.filename = path.rsplit("/", 1)[-1]
    if path in FILES:
        attrs.st_size = FILES[path].stated
        attrs.st_mode = stat.S_IFREG | 0o644
    else:
        attrs.st_size = 0
        attrs.st_mode = stat.S_IFDIR | 0o755
    return attrs


class LyingHandle(paramiko.SFTPHandle):
    def __init__(self, path):
        super().__init__()
        self.path = path
        self.file = FILES[path]
        self.delay = self.file.first_read_delay

    def stat(self):
        if self.file.fstat == "fail":
            return paramiko.SFTP_OP_UNSUPPORTED
        attrs = attributes(self.path)
        if self.file.fstat == "none":
            attrs.st_size = None
        return attrs

    def read(self, offset, length):
        if self.delay:
            time.sleep(self.delay)
            self.delay = 0
        if self.file.most_per_read and offset >= self.file.short_from:
            length = min(length, self.file.most_per_read)
        return self.file.data[offset : offset + length]


# Upload targets: the most bytes each keeps (None: all).
UPLOADS = {"/uploads/keeps-all.bin": None, "/uploads/keeps-less.bin": 40000, "/uploads/unsized.bin": None}


class UploadHandle(paramiko.SFTPHandle):
    def __init__(self, path):
        super().__init__()
        self.path, self.data, self.most = path, bytearray(), UPLOADS[path]

    def write(self, offset, data):
        end = offset + len(data)
        if len(self.data) < end:
            self.data.extend(bytes(end - len(self.data)))
        self.data[offset:end] = data
        if self.most is not None:
            del self.data[self.most :]
        return paramiko.SFTP_OK

    def stat(self):
        if self.path == "/uploads/unsized.bin":
            return paramiko.SFTP_OP_UNSUPPORTED
        attrs = paramiko.SFTPAttributes()
        attrs.st_size = len(self.data)
        attrs.st_mode = stat.S_IFREG | 0o644
        return attrs


class FolderHandle(paramiko.SFTPHandle):
    def __init__(self, names):
        super().__init__()
        self.names = names


class LyingInterface(paramiko.SFTPServerInterface):
    def __init__(self, server, *args, **kwargs):
        super().__init__(server, *args, **kwargs)
        self.user = server.user

    def canonicalize(self, path):
        if self.user == NUL_HOME_USER and path in (".", ""):
            return "/a\0b"
        return normal(path)

    def stat(self, path):
        path = normal(path)
        if path in FILES or listing(path) is not None:
            return attributes(path)
        return paramiko.SFTP_NO_SUCH_FILE

    lstat = stat

    def open(self, path, flags, attr):
        path = normal(path)
        if path in UPLOADS:
            return UploadHandle(path)
        return LyingHandle(path) if path in FILES else paramiko.SFTP_NO_SUCH_FILE


class LyingSFTPServer(paramiko.SFTPServer):
    """Lists from an iterator in large answers, so that a million entries go out in seconds, and
    writes down every request with its first text (a path, or a handle)."""

    def _process(self, t, request_number, msg):
        copy = Message(msg.asbytes())
        copy.get_int()
        try:
            first = copy.get_string()
        except Exception:
            first = b""
        write_down("%s %r" % (CMD_NAMES.get(t, t), first))
        super()._process(t, request_number, msg)

    def _open_folder(self, request_number, path):
        names = listing(normal(path))
        if names is None:
            self._send_status(request_number, paramiko.SFTP_NO_SUCH_FILE)
            return
        self._send_handle_response(request_number, FolderHandle(names), True)

    def _read_folder(self, request_number, folder):
        batch = next(folder.names, None)
        if batch is None:
            self._send_status(request_number, SFTP_EOF)
            return
        body = entries(batch)
        msg = Message()
        msg.add_int(request_number)
        msg.add_int(len(batch))
        msg.add_bytes(body)
        self._send_packet(CMD_NAME, msg)


class Server(paramiko.ServerInterface):
    user = None

    def get_allowed_auths(self, username):
        return "password"

    def check_auth_password(self, username, password):
        if username in (USER, NUL_HOME_USER) and password == PASSWORD:
            self.user = username
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


def serve(connection, key):
    transport = paramiko.Transport(connection)
    transport.add_server_key(key)
    transport.set_subsystem_handler("sftp", LyingSFTPServer, LyingInterface)
    try:
        transport.start_server(server=Server())
        while transport.is_active():
            transport.join(1)
    except Exception:
        pass
    finally:
        transport.close()


def main():
    key = paramiko.Ed25519Key.from_private_key_file(sys.argv[1])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        write_down("accepted")
        threading.Thread(target=serve, args=(connection, key), daemon=True).start()


main()
