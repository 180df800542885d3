#!/usr/bin/python3
"""Directory server for the network tests that answers a search with an oversized entry.

Usage: oversized_ldap_server.py
Listens on 127.0.0.1 on a free port and prints the port on its first line. Every connection gets a
successful bind, and its search the start of an entry message whose length field declares 512 MiB;
the rest never comes, so a client that waits for it waits until its time-out.
"""
import socket
import threading

DECLARED = 512 * 1024 * 1024


def read_message(connection):
    """The body of one BER message (its sequence's contents), or None at the end."""
    head = connection.recv(2)
    if len(head) < 2:
        return None
    length = head[1]
    if length & 0x80:
        count = length & 0x7F
        raw = b""
        while len(raw) < count:
            raw += connection.recv(count - len(raw))
        length = int.from_bytes(raw, "big")
    body = b""
    while len(body) < length:
        piece = connection.recv(length - len(body))
        if not piece:
            return None
        body += piece
    return body


def message_id(body):
    """The message id field (tag, length and value) at the start of a message body."""
    return body[: 2 + body[1]]


def serve(connection):
    try:
        bind = read_message(connection)
        done = bytes([0x61, 0x07, 0x0A, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00])  # success
        answer = message_id(bind) + done
        connection.sendall(bytes([0x30, len(answer)]) + answer)
        search = read_message(connection)
        connection.sendall(bytes([0x30, 0x84]) + DECLARED.to_bytes(4, "big") + message_id(search) + bytes([0x64]))
        while connection.recv(4096):
            pass
    except OSError:
        pass
    finally:
        connection.close()


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(5)
print(listener.getsockname()[1], flush=True)
while True:
    client, _ = listener.accept()
    threading.Thread(target=serve, args=(client,), daemon=True).start()
