#!/usr/bin/python3
"""Scripted FTP server for the network tests (python3-pyftpdlib).

Usage: scripted_ftp_server.py ROOT BANNER [RATE [LISTING [BEHAVIOUR]]]
Serves ROOT to the user "tester" with the password "secret" (full rights) on 127.0.0.1 on a free
port, prints the port on its first line and serves until ended; every command line it receives is
appended to the file ROOT.commands as it arrives. A refused log-on is answered at once. BANNER is
the greeting text. RATE,
when above 0, limits transfers to that many bytes per second, in steps of a tenth of a second, so
that a transfer the client ends is answered within about a tenth of a second. LISTING, when given, is a file whose
lines (with their line ends) every LIST answers with instead of the folder's own listing. BEHAVIOUR makes a misbehaving
server: "wait" greets with "120 please wait" every half second and never with 220; "endless:N"
answers LIST with lines of about N bytes (66 at least) without end, as fast as it can; "trickle"
answers LIST with a line every 50 ms without end. A BEHAVIOUR of comma-separated parts lies about
sizes and time instead: "size:N" answers SIZE with N whatever the file holds ("size:none" refuses
SIZE), "sizereply:TEXT" answers SIZE with TEXT whole, its "REAL" the file's true size, "\\n" a
line end and "\\0" a NUL, "announce:N" states "(N bytes)" in the reply that starts a transfer, "slow:S" sends "120
wait" before every reply and the reply itself S seconds later, "rest:lenient" takes a REST past a
file's end and then sends nothing, "pwd:none" never answers PWD, "pwd:error" refuses it and
"pwd:nul" names a folder holding NUL,
"opts:none" never answers OPTS, "close:later" closes the control connection 0.3 seconds after
it has answered OPTS, and "late:S" sends the replies that start and end a transfer S seconds late.
"""
import itertools
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

root, banner = sys.argv[1], sys.argv[2]
rate = int(sys.argv[3]) if len(sys.argv) > 3 else 0
listing = sys.argv[4] if len(sys.argv) > 4 else ""
behaviour = sys.argv[5] if len(sys.argv) > 5 else ""
LIES = ("sizereply", "size", "announce", "slow", "rest", "pwd", "opts", "close", "late")
lies = dict(part.split(":", 1) for part in behaviour.split(",") if part.split(":", 1)[0] in LIES)


def endless_lines(width, pause, per_chunk=1):
    """Listing lines of about `width` bytes without end, `per_chunk` lines a chunk."""
    chunk = []
    for number in itertools.count():
        name = ("f%d-" % number).ljust(max(width - 56, 8), "x")
        chunk.append(("-rw-r--r--   1 owner    group        1024 Mar  5  2015 %s\r\n" % name).encode())
        if len(chunk) >= per_chunk:
            yield b"".join(chunk)
            chunk = []
        if pause:
            time.sleep(pause)


class ScriptedFS(AbstractedFS):
    def format_list(self, basedir, listing_names, ignore_err=True):
        if behaviour.startswith("endless:"):
            width = int(behaviour[8:])
            yield from endless_lines(width, 0, max(1, 256 * 1024 // width))
            return
        if behaviour == "trickle":
            yield from endless_lines(64, 0.05)
            return
        if not listing:
            yield from super().format_list(basedir, listing_names, ignore_err)
            return
        # The whole listing goes out as one piece, as it stands in the file: a listing of a
        # million lines takes no longer than its bytes need.
        with open(listing, "rb") as f:
            yield f.read()


class PromptThrottledDTPHandler(ThrottledDTPHandler):
    """Keeps to the rate in steps of a tenth of a second where pyftpdlib's own handler sends a
    second's worth and then stops watching the connection for up to two seconds."""

    STEPS_PER_SECOND = 10

    def __init__(self, sock, cmd_channel):
        super().__init__(sock, cmd_channel)
        if self.read_limit:
            self.ac_in_buffer_size = min(self.ac_in_buffer_size, self._step(self.read_limit))
        if self.write_limit:
            self.ac_out_buffer_size = min(self.ac_out_buffer_size, self._step(self.write_limit))

    def _step(self, limit):
        return max(limit // self.STEPS_PER_SECOND, 1)

    def _throttle_bandwidth(self, len_chunk, max_speed):
        self._datacount += len_chunk
        if self._datacount < self._step(max_speed):
            return
        self._datacount = 0
        now = time.monotonic()
        pause = self._timenext - now
        self._timenext = max(now, self._timenext) + 1 / self.STEPS_PER_SECOND
        if pause <= 0:
            return

        def resume():
            self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(pause, resume, _errback=self.handle_error)


class RecordingHandler(FTPHandler):
    """Writes down every command line as it arrives, and answers a refused log-on at once."""

    auth_failed_timeout = 0
    commands = open(root + ".commands", "a", encoding="utf-8", errors="backslashreplace")

    def pre_process_command(self, line, cmd, arg):
        self.commands.write(line + "\n")
        self.commands.flush()
        super().pre_process_command(line, cmd, arg)


class WaitingHandler(RecordingHandler):
    waiting = None

    def handle(self):
        self.on_connect()
        self.respond("120 please wait")
        self.waiting = self.ioloop.call_every(0.5, self.respond, "120 please wait")

    def close(self):
        if self.waiting is not None:
            self.waiting.cancel()
            self.waiting = None
        super().close()


class LyingHandler(RecordingHandler):
    def ftp_SIZE(self, path):
        if "sizereply" in lies:
            real = str(self.fs.getsize(path)) if self.fs.isfile(path) else "-1"
            text = lies["sizereply"].replace("REAL", real).replace("\\n", "\r\n").replace("\\0", "\0")
            FTPHandler.respond(self, text)
            return
        if "size" not in lies:
            return super().ftp_SIZE(path)
        if lies["size"] == "none":
            self.respond("550 SIZE not allowed here.")
        else:
            self.respond("213 %s" % lies["size"])

    def ftp_RETR(self, file):
        if lies.get("rest") == "lenient" and self._restart_position > self.fs.getsize(file):
            self._restart_position = self.fs.getsize(file)
        return super().ftp_RETR(file)

    def ftp_PWD(self, line):
        if lies.get("pwd") == "none":
            return
        if lies.get("pwd") == "error":
            self.respond("550 No working folder.")
            return
        if lies.get("pwd") == "nul":
            self.respond('257 "/a\0b" is the current directory.')
            return
        super().ftp_PWD(line)

    def ftp_OPTS(self, line):
        if lies.get("opts") == "none":
            return
        super().ftp_OPTS(line)
        if lies.get("close") == "later":
            self.ioloop.call_later(0.3, self.close, _errback=self.handle_error)

    def respond(self, resp, logfun=None):
        if "announce" in lies and resp[:4] in ("150 ", "125 "):
            resp = "150 Opening BINARY mode data connection (%s bytes)." % lies["announce"]
        if "late" in lies and resp[:4] in ("150 ", "125 ", "226 "):

            def later():
                if not self._closed:
                    FTPHandler.respond(self, resp)

            self.ioloop.call_later(float(lies["late"]), later, _errback=self.handle_error)
            return
        if "slow" not in lies:
            FTPHandler.respond(self, resp)
            return
        FTPHandler.respond(self, "120 wait")

        def late():
            if not self._closed:
                FTPHandler.respond(self, resp)

        self.ioloop.call_later(float(lies["slow"]), late, _errback=self.handle_error)


authorizer = DummyAuthorizer()
authorizer.add_user("tester", "secret", root, perm="elradfmwMT")
handler = WaitingHandler if behaviour == "wait" else LyingHandler if lies else RecordingHandler
handler.authorizer = authorizer
handler.banner = banner
handler.abstracted_fs = ScriptedFS
handler.permit_foreign_addresses = False
if rate > 0:
    dtp = PromptThrottledDTPHandler
    dtp.read_limit = rate
    dtp.write_limit = rate
    handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
