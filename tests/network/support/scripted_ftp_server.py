#!/usr/bin/python3
"""Scripted FTP server for the network tests (python3-pyftpdlib).

Usage: scripted_ftp_server.py ROOT BANNER [RATE [LISTING]]
Serves ROOT to the user "tester" with the password "secret" (full rights) on 127.0.0.1 on a free
port, prints the port on its first line and serves until ended. BANNER is the greeting text. RATE,
when above 0, limits transfers to that many bytes per second. LISTING, when given, is a file whose
lines every LIST answers with instead of the folder's own listing.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

root, banner = sys.argv[1], sys.argv[2]
rate = int(sys.argv[3]) if len(sys.argv) > 3 else 0
listing = sys.argv[4] if len(sys.argv) > 4 else ""


class ScriptedFS(AbstractedFS):
    def format_list(self, basedir, listing_names, ignore_err=True):
        if not listing:
            yield from super().format_list(basedir, listing_names, ignore_err)
            return
        with open(listing, "rb") as f:
            for line in f.read().splitlines():
                yield line + b"\r\n"


authorizer = DummyAuthorizer()
authorizer.add_user("tester", "secret", root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.banner = banner
handler.abstracted_fs = ScriptedFS
handler.permit_foreign_addresses = False
if rate > 0:
    dtp = ThrottledDTPHandler
    dtp.read_limit = rate
    dtp.write_limit = rate
    handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
