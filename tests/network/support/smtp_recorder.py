#!/usr/bin/python3
"""A recording SMTP server for tests: listens on 127.0.0.1 (a port of its own choosing, printed on
its first line), keeps every message it accepts as raw bytes in a folder, and can ask for a log-on,
offer StartTLS, speak TLS from the start, or refuse recipients whose address starts with "reject"."""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject"):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.folder, "message%d" % self.count)
        with open(stem + ".eml", "wb") as out:
            out.write(envelope.original_content)
        login = session.login_data.decode() if isinstance(session.login_data, bytes) else session.login_data
        with open(stem + ".json", "w") as out:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos, "login": login}, out)
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--login", help="user:password the server asks for")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit-tls", action="store_true")
    arguments = parser.parse_args()

    context = None
    if arguments.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(arguments.cert, arguments.key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        user, password = arguments.login.split(":", 1)
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    recorder = Recorder(arguments.folder)

    def make():
        options = {"auth_require_tls": False, "enable_SMTPUTF8": False}
        if arguments.login:
            options["authenticator"] = authenticate
            options["auth_required"] = True
        if context and not arguments.implicit_tls:
            options["tls_context"] = context
        return SMTP(recorder, **options)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        make, host="127.0.0.1", port=0, ssl=context if arguments.implicit_tls else None))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
