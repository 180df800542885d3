#!/usr/bin/python3
"""A small HTTP server for network tests: answers that a plain web server does not give.

Listens on 127.0.0.1 on a free port, prints the port on its first line, serves until ended.
Routes:
  /status/CODE[?body=TEXT]   answers CODE with TEXT as the body (JSON by default)
  /redirect/N                302 to /redirect/N-1; /redirect/0 answers 200 "arrived"
  /redirect-loop             302 to itself, for ever
  /redirect-to?url=URL[&code=C]  C (default 302) to URL
  /echo                      200 with a JSON body: method, path, headers and body received
  /echo-head                 200 with the request's header lines as they arrived, also those a
                             strict reader takes for no header (text)
  /echo-body                 200 with the request body as it arrived, byte for byte; the request's
                             method and Content-Type in X-Received-Method and X-Received-Type
  /no-reason                 200 with a status line without reason phrase
  /ignore-range/N            200 with N bytes, whatever Range asks
  /bytes/N                   200 with N bytes (honours no Range)
  /stall                     reads the request and never answers (until the client goes)
  /slow/N                    sends headers for N bytes, then one byte a second
  /trickle/N                 200 with N bytes (as /bytes/N) in 20 pieces, 100 ms apart
  /close                     closes the connection without any answer
  /resume/N[?from=F&count=C&range=TEXT&status=S&length=L&head=H&headlength=HL]
                             HEAD: H (default 200) with N bytes and the Content-Length HL (default
                             N). GET without Range: 200 with N bytes. GET with Range from A:
                             S (default 206) with the C bytes (default N - F) from F (default A),
                             the Content-Range TEXT (default "bytes A-N-1/N"; "none" sends none; a
                             range given twice is sent twice) and the Content-Length L (default
                             the count)
  /garbage-status            an answer whose first line is no HTTP status line
  /long-header/N             200 whose one header line is N bytes long
  /huge-length/N             200 announcing a Content-Length of N, then 1000 bytes and a close
  /raw?BYTES                 the query's percent-encoded bytes as the whole answer, then a close
  /many-headers/N            200 with N short headers before a body of "ok"
  /digest                    401 with a Digest challenge to a request without Authorization;
                             200 "signed in" to one with it (not checked)
"""
import json
import socket
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STALL_SECONDS = 60
TRICKLE_PIECES = 20
TRICKLE_PAUSE = 0.1


def body_bytes(count):
    return bytes((i * 7 + 3) % 256 for i in range(count))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream", headers=(), length=None):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)) if length is None else length)
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.close_connection = True

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = [p for p in url.path.split("/") if p]
        received = self.read_body()
        route = parts[0] if parts else ""
        argument = parts[1] if len(parts) > 1 else ""
        if route == "status":
            text = query.get("body", ['{"error":"scripted"}'])[0].encode()
            self.send_body(int(argument), text, "application/json")
        elif route == "redirect":
            n = int(argument or 0)
            if n <= 0:
                self.send_body(200, b"arrived", "text/plain")
            else:
                self.send_body(302, b"", headers=[("Location", "/redirect/%d" % (n - 1))])
        elif route == "redirect-loop":
            self.send_body(302, b"loop", headers=[("Location", "/redirect-loop")])
        elif route == "redirect-to":
            code = int(query.get("code", ["302"])[0])
            self.send_body(code, b"moved", headers=[("Location", query["url"][0])])
        elif route == "echo":
            echo = {"method": self.command, "path": self.path,
                    "headers": {k: v for k, v in self.headers.items()},
                    "body": received.decode("latin-1")}
            self.send_body(200, json.dumps(echo).encode(), "application/json")
        elif route == "echo-head":
            # The lines after one the parser could not read stay in its payload.
            self.send_body(200, self.headers.as_string().encode("latin-1"), "text/plain")
        elif route == "echo-body":
            self.send_body(200, received, headers=[
                ("X-Received-Method", self.command),
                ("X-Received-Type", self.headers.get("Content-Type", ""))])
        elif route == "no-reason":
            body = b"no reason"
            self.wfile.write(b"HTTP/1.1 200\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s"
                             % (len(body), body))
            self.close_connection = True
        elif route in ("ignore-range", "bytes"):
            self.send_body(200, body_bytes(int(argument)))
        elif route == "trickle":
            self.trickle(body_bytes(int(argument)))
        elif route == "stall":
            self.wait_for_client()
        elif route == "slow":
            count = int(argument)
            self.send_response(200)
            self.send_header("Content-Length", str(count))
            self.end_headers()
            self.wfile.flush()
            for i in range(count):
                try:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                except OSError:
                    break
                time.sleep(1)
            self.close_connection = True
        elif route == "resume":
            self.resume(int(argument), query)
        elif route == "garbage-status":
            self.wfile.write(b"SOMETHING ELSE\r\nContent-Length: 2\r\n\r\nok")
            self.close_connection = True
        elif route == "long-header":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Long: %s\r\nContent-Length: 2\r\n\r\nok"
                             % (b"x" * int(argument)))
            self.close_connection = True
        elif route == "huge-length":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % int(argument))
            self.wfile.write(body_bytes(1000))
            self.close_connection = True
        elif route == "raw":
            self.wfile.write(urllib.parse.unquote_to_bytes(url.query))
            self.close_connection = True
        elif route == "many-headers":
            headers = b"".join(b"X-%d: v\r\n" % i for i in range(int(argument)))
            self.wfile.write(b"HTTP/1.1 200 OK\r\n%sContent-Length: 2\r\n\r\nok" % headers)
            self.close_connection = True
        elif route == "digest":
            if self.headers.get("Authorization"):
                self.send_body(200, b"signed in", "text/plain")
            else:
                self.send_body(401, b"who are you", "text/plain", headers=[
                    ("WWW-Authenticate", 'Digest realm="test", nonce="abc123", qop="auth"')])
        elif route == "close":
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
        else:
            self.send_body(404, b"not found", "text/plain")

    def resume(self, length, query):
        asked = self.headers.get("Range", "")
        if self.command == "HEAD":
            self.send_body(int(query.get("head", ["200"])[0]), body_bytes(length),
                           length=query.get("headlength", [None])[0])
            return
        if not asked.startswith("bytes="):
            self.send_body(200, body_bytes(length))
            return
        start = int(asked[len("bytes="):].split("-")[0])
        first = int(query.get("from", [str(start)])[0])
        count = int(query.get("count", [str(length - first)])[0])
        ranges = query.get("range", ["bytes %d-%d/%d" % (start, length - 1, length)])
        headers = [] if ranges == ["none"] else [("Content-Range", text) for text in ranges]
        status = int(query.get("status", ["206"])[0])
        length = query.get("length", [None])[0]
        # Bytes past the end continue the same pattern, for answers longer than the file.
        self.send_body(status, body_bytes(first + count)[first:], headers=headers, length=length)

    def trickle(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        piece = max(1, (len(body) + TRICKLE_PIECES - 1) // TRICKLE_PIECES)
        try:
            for start in range(0, len(body), piece):
                self.wfile.write(body[start:start + piece])
                self.wfile.flush()
                time.sleep(TRICKLE_PAUSE)
        except OSError:
            pass
        self.close_connection = True

    def wait_for_client(self):
        self.connection.settimeout(1)
        end = time.time() + STALL_SECONDS
        while time.time() < end:
            try:
                if not self.connection.recv(1):
                    break
            except socket.timeout:
                continue
            except OSError:
                break
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
