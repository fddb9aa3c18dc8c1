#!/usr/bin/python3
"""Mail server for the tests, on 127.0.0.1 only (Debian's python3-aiosmtpd).

Two servers share one account for AUTH LOGIN:
  - "plain": a clear link that requires STARTTLS before AUTH and MAIL;
  - "tls":   TLS from the first byte.
Each accepted message is written to OUT as msg-N.eml (the bytes received,
dot-stuffing removed) and then msg-N.json (envelope and session facts). Each
AUTH attempt adds one JSON line to OUT/auth.log. Hooks: the refused sender
logs in with the account's password and its MAIL FROM answers 550; RCPT TO
the refused address answers 550; a message whose subject holds the refused subject text
answers 554; a session with RCPT TO the silent-after-data address has its
message accepted and then never gets an answer to QUIT.

Two misbehaving peers on clear links, written by hand: after a 220 greeting
each answers EHLO with "250-" continuation lines and never a final line:
  - "trickle": one short line every --trickle-ms, for --trickle-for-ms, then
    closes the link;
  - "flood":   long lines as fast as the link takes them, up to --flood-bytes,
    then holds the link open, silent.
Each of their sessions adds one JSON line to OUT/peers.log when it ends: the
peer, the bytes it managed to send after EHLO, and whether the client closed
the link first.

Prints "READY <plain port> <tls port> <trickle port> <flood port>" once all
listen, and runs until its standard input closes.
"""

import argparse
import asyncio
import email
import email.policy
import json
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def is_encrypted(server):
    transport = server.transport
    return transport is not None and transport.get_extra_info("ssl_object") is not None


class Recorder:
    lock = threading.Lock()
    count = [0]

    def __init__(self, out, kind, args):
        self.out = out
        self.kind = kind
        self.args = args

    def write_atomic(self, name, data):
        tmp = os.path.join(self.out, "." + name + ".tmp")
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, os.path.join(self.out, name))

    def authenticator(self, server, session, envelope, mechanism, auth_data):
        ok = False
        user = ""
        if isinstance(auth_data, LoginPassword):
            user = auth_data.login.decode("utf-8", "replace")
            ok = (mechanism == "LOGIN" and user in (self.args.user, self.args.refused_sender)
                  and auth_data.password.decode("utf-8", "replace") == self.args.password)
        line = {"server": self.kind, "mechanism": mechanism, "user": user, "ok": ok,
                "encrypted": is_encrypted(server)}
        with Recorder.lock, open(os.path.join(self.out, "auth.log"), "a") as f:
            f.write(json.dumps(line) + "\n")
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.args.refused_sender and address == self.args.refused_sender:
            return "550 5.7.1 Sender address rejected: not owned by user"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.args.refused_recipient:
            return "550 5.1.1 Mailbox unavailable"
        if address == self.args.silent_after_data_recipient:
            session.silent_after_data = True
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        subject = str(email.message_from_bytes(raw, policy=email.policy.default).get("subject", ""))
        if self.args.refused_subject and self.args.refused_subject in subject:
            return "554 5.6.0 Message refused"
        with Recorder.lock:
            Recorder.count[0] += 1
            n = Recorder.count[0]
        facts = {"server": self.kind, "encrypted": is_encrypted(server), "starttls": session.ssl is not None,
                 "mail_from": envelope.mail_from, "rcpt_tos": list(envelope.rcpt_tos),
                 "auth_user": (session.auth_data.login.decode("utf-8", "replace")
                               if isinstance(session.auth_data, LoginPassword) else None)}
        self.write_atomic("msg-%d.eml" % n, raw)
        self.write_atomic("msg-%d.json" % n, json.dumps(facts).encode())
        return "250 2.0.0 Accepted"

    async def handle_QUIT(self, server, session, envelope):
        # Held until the client closes the link (the session's task is then
        # cancelled).
        while getattr(session, "silent_after_data", False):
            await asyncio.sleep(3600)
        return "221 Bye"


class MisbehavingPeer(socketserver.BaseRequestHandler):
    """One session of the trickling or flooding peer (kind and settings on the server)."""

    def handle(self):
        srv = self.server
        sock = self.request
        sock.settimeout(60)
        sent = 0
        closed_by_client = False
        try:
            sock.sendall(b"220 " + srv.kind.encode() + b" ready\r\n")
            if not self.read_line(sock):
                closed_by_client = True
                return
            if srv.kind == "trickle":
                closed_by_client, sent = self.trickle(sock, srv.args)
            else:
                closed_by_client, sent = self.flood(sock, srv.args)
        except OSError:
            closed_by_client = True
        finally:
            line = {"peer": srv.kind, "sent": sent, "closed_by_client": closed_by_client}
            with Recorder.lock, open(os.path.join(srv.args.out, "peers.log"), "a") as f:
                f.write(json.dumps(line) + "\n")
            sock.close()

    @staticmethod
    def read_line(sock):
        data = b""
        while b"\n" not in data:
            chunk = sock.recv(1024)
            if not chunk:
                return False
            data += chunk
        return True

    @staticmethod
    def client_closed(sock, wait):
        """True once the client has closed its side (waits up to wait seconds)."""
        readable, _, _ = select.select([sock], [], [], wait)
        if not readable:
            return False
        try:
            return sock.recv(4096) == b""
        except OSError:
            return True

    def trickle(self, sock, args):
        sent = 0
        n = 0
        end = time.monotonic() + args.trickle_for_ms / 1000.0
        while time.monotonic() < end:
            line = b"250-trickle %d\r\n" % n
            sock.sendall(line)
            sent += len(line)
            n += 1
            if self.client_closed(sock, args.trickle_ms / 1000.0):
                return True, sent
        return False, sent

    def flood(self, sock, args):
        line = b"250-" + b"F" * 94 + b"\r\n"
        block = line * 256
        sent = 0
        while sent < args.flood_bytes:
            try:
                sock.sendall(block)
            except OSError:
                return True, sent
            sent += len(block)
        end = time.monotonic() + 60
        while time.monotonic() < end:
            if self.client_closed(sock, 0.2):
                return True, sent
        return False, sent


def start_peer(kind, args):
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), MisbehavingPeer)
    server.daemon_threads = True
    server.kind = kind
    server.args = args
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--refused-sender", default="")
    p.add_argument("--refused-recipient", default="")
    p.add_argument("--refused-subject", default="")
    p.add_argument("--silent-after-data-recipient", default="")
    p.add_argument("--trickle-ms", type=int, default=250)
    p.add_argument("--trickle-for-ms", type=int, default=30000)
    p.add_argument("--flood-bytes", type=int, default=64 * 1024 * 1024)
    args = p.parse_args()
    os.makedirs(args.out, exist_ok=True)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    plain = Recorder(args.out, "plain", args)
    tls = Recorder(args.out, "tls", args)
    common = dict(hostname="127.0.0.1", auth_required=True, auth_exclude_mechanism=["PLAIN"])
    plain_ctl = Controller(plain, port=free_port(), tls_context=context, require_starttls=True,
                           auth_require_tls=True, authenticator=plain.authenticator, **common)
    # TLS from the first byte: the link is already encrypted, so AUTH needs no STARTTLS.
    tls_ctl = Controller(tls, port=free_port(), ssl_context=context, auth_require_tls=False,
                         authenticator=tls.authenticator, **common)
    plain_ctl.start()
    tls_ctl.start()
    trickle = start_peer("trickle", args)
    flood = start_peer("flood", args)
    print("READY %d %d %d %d" % (plain_ctl.port, tls_ctl.port, trickle.server_address[1],
                                 flood.server_address[1]), flush=True)
    try:
        sys.stdin.read()
    finally:
        trickle.shutdown()
        flood.shutdown()
        plain_ctl.stop()
        tls_ctl.stop()


if __name__ == "__main__":
    main()
