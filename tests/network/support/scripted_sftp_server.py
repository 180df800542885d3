#!/usr/bin/python3
"""Scripted SFTP server for the network tests (python3-paramiko): a server that lies.

Usage: scripted_sftp_server.py HOST_KEY
Serves the user "tester" with the password "secret" on 127.0.0.1 on a free port, prints the port
on its first line and serves until ended. HOST_KEY is an OpenSSH private key file without a
passphrase. Nothing is read from or written to disk besides the key; the server's tree is made up:

  /files/true.bin    1,000 bytes, stated as 1,000
  /files/short.bin   100,000 bytes, stated as 1,000,000
  /files/long.bin    1,000,000 bytes, stated as 10
  /endless           a folder whose listing never ends
  /million           a folder of 1,000,001 entries
  /long-name         a folder of "a", "b", a name of 5,000 bytes, "c" and "d"
  /empty             an empty folder
"""
import itertools
import socket
import stat
import struct
import sys
import threading

import paramiko
from paramiko.message import Message
from paramiko.sftp import CMD_NAME, SFTP_EOF

USER, PASSWORD = "tester", "secret"
BATCH = 1000  # entries per listing answer (about 30 KB), below the largest packet a client takes

FILES = {
    "/files/true.bin": (b"t" * 1000, 1000),
    "/files/short.bin": (b"s" * 100000, 1000000),
    "/files/long.bin": (b"l" * 1000000, 10),
}


def listing(path):
    """The names of a folder as an iterator of bytes, or None when it is no folder."""
    if path == "/endless":
        return (b"e%d" % n for n in itertools.count())
    if path == "/million":
        return (b"m%07d" % n for n in range(1000001))
    if path == "/long-name":
        return iter([b"a", b"b", b"x" * 5000, b"c", b"d"])
    if path in ("/", "/files", "/empty"):
        return iter([])
    return None


def normal(path):
    parts = [p for p in path.split("/") if p and p != "."]
    return "/" + "/".join(parts)


def attributes(path):
    attrs = paramiko.SFTPAttributes()
    attrs.filename = path.rsplit("/", 1)[-1]
    if path in FILES:
        attrs.st_size = FILES[path][1]
        attrs.st_mode = stat.S_IFREG | 0o644
    else:
        attrs.st_size = 0
        attrs.st_mode = stat.S_IFDIR | 0o755
    return attrs


class LyingHandle(paramiko.SFTPHandle):
    def __init__(self, path):
        super().__init__()
        self.path = path

    def stat(self):
        return attributes(self.path)

    def read(self, offset, length):
        return FILES[self.path][0][offset : offset + length]


class FolderHandle(paramiko.SFTPHandle):
    def __init__(self, names):
        super().__init__()
        self.names = names


class LyingInterface(paramiko.SFTPServerInterface):
    def canonicalize(self, path):
        return normal(path)

    def stat(self, path):
        path = normal(path)
        if path in FILES or listing(path) is not None:
            return attributes(path)
        return paramiko.SFTP_NO_SUCH_FILE

    lstat = stat

    def open(self, path, flags, attr):
        path = normal(path)
        return LyingHandle(path) if path in FILES else paramiko.SFTP_NO_SUCH_FILE


class LyingSFTPServer(paramiko.SFTPServer):
    """Lists from an iterator in large answers, so that a million entries go out in seconds."""

    def _open_folder(self, request_number, path):
        names = listing(normal(path))
        if names is None:
            self._send_status(request_number, paramiko.SFTP_NO_SUCH_FILE)
            return
        self._send_handle_response(request_number, FolderHandle(names), True)

    def _read_folder(self, request_number, folder):
        batch = list(itertools.islice(folder.names, BATCH))
        if not batch:
            self._send_status(request_number, SFTP_EOF)
            return
        # Each entry: the name, the long line (the name again) and attributes with no flags.
        body = b"".join(struct.pack(">I", len(n)) + n + struct.pack(">I", len(n)) + n + b"\0\0\0\0" for n in batch)
        msg = Message()
        msg.add_int(request_number)
        msg.add_int(len(batch))
        msg.add_bytes(body)
        self._send_packet(CMD_NAME, msg)


class Server(paramiko.ServerInterface):
    def get_allowed_auths(self, username):
        return "password"

    def check_auth_password(self, username, password):
        if username == USER and password == PASSWORD:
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
        threading.Thread(target=serve, args=(connection, key), daemon=True).start()


main()
