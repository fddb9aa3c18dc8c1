#!/usr/bin/python3
"""Mail server for the tests, on 127.0.0.1 only (Debian's python3-aiosmtpd).

Two servers share one account for AUTH LOGIN:
  - "plain": a clear link that requires STARTTLS before AUTH and MAIL;
  - "tls":   TLS from the first byte.
Each accepted message is written to OUT as msg-N.eml (the bytes received,
dot-stuffing removed) and then msg-N.json (envelope and session facts). Each
AUTH attempt adds one JSON line to OUT/auth.log. Hooks: RCPT TO the refused
address answers 550; a message whose subject holds the refused subject text
answers 554.

Prints "READY <plain port> <tls port>" once both listen, and runs until its
standard input closes.
"""

import argparse
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading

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
            ok = (mechanism == "LOGIN" and user == self.args.user
                  and auth_data.password.decode("utf-8", "replace") == self.args.password)
        line = {"server": self.kind, "mechanism": mechanism, "user": user, "ok": ok,
                "encrypted": is_encrypted(server)}
        with Recorder.lock, open(os.path.join(self.out, "auth.log"), "a") as f:
            f.write(json.dumps(line) + "\n")
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.args.refused_recipient:
            return "550 5.1.1 Mailbox unavailable"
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


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--refused-recipient", default="")
    p.add_argument("--refused-subject", default="")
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
    print("READY %d %d" % (plain_ctl.port, tls_ctl.port), flush=True)
    try:
        sys.stdin.read()
    finally:
        plain_ctl.stop()
        tls_ctl.stop()


if __name__ == "__main__":
    main()
