#!/usr/bin/env python3
"""A stand-in for the usage-analytics service: records every POST body on 127.0.0.1.

usage-recorder.py RECEIVED_FILE PORT_FILE
Listens on a free loopback port, writes the port number to PORT_FILE, appends each request
body as one line to RECEIVED_FILE and answers 200. Ends on SIGTERM.
"""
import http.server
import signal
import sys


class Recorder(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        with open(self.server.received, "ab") as out:
            out.write(body.replace(b"\n", b" ") + b"\n")
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def main():
    received, port_file = sys.argv[1], sys.argv[2]
    server = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
    server.received = received
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(port_file, "w") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
