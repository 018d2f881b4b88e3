#!/usr/bin/python3
"""HTTP double of the network manager's tests, on 127.0.0.1 with a port the
kernel picks (printed as "PORT n" on the first line of standard output).

It serves canned bodies, redirection chains, error statuses, peers that stall,
trickle or flood, files of its working directory (such as CRLs), and runs
the real OCSP and time-stamp responders of the openssl command line per
request. The time-stamp authority can be told by query parameters to answer
wrongly in one respect (TsaFaults): the query it answers is changed first,
or its answer afterwards. /tsa-signed takes the request signed by its sender
(CMS signed data around it) and answers it as /tsa does. A request with an
absolute URI is a proxy request: it needs Basic proxy credentials (407
otherwise) and is then served here. Every request is counted per path (/count?p=PATH) and its header fields
are kept (/headers?p=PATH), and so is the body of the last POST to a path,
as hexadecimal text (/body?p=PATH). Every loop of a peer is bounded in time.
"""

import argparse
import base64
import hashlib
import http.server
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

LIMIT_SECONDS = 30  # no peer loop runs longer than this

counts = {}
headers_seen = {}
bodies_seen = {}
lock = threading.Lock()
args = None


# ---------------------------------------------------------------- DER

def der_length(n):
    if n < 0x80:
        return bytes([n])
    octets = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(octets)]) + octets


def tlv(tag, contents):
    return bytes([tag]) + der_length(len(contents)) + contents


def elements(data):
    """The (tag, contents) pairs of a run of DER elements with one-octet tags."""
    out = []
    i = 0
    while i < len(data):
        if i + 2 > len(data):
            raise ValueError("truncated element")
        tag, n = data[i], data[i + 1]
        i += 2
        if n & 0x80:
            k = n & 0x7F
            if k == 0 or k > 4 or i + k > len(data):
                raise ValueError("bad length")
            n = int.from_bytes(data[i:i + k], "big")
            i += k
        if i + n > len(data):
            raise ValueError("bad length")
        out.append((tag, data[i:i + n]))
        i += n
    return out


def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    out = bytes([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.insert(0, 0x80 | (arc & 0x7F))
            arc >>= 7
        out += bytes(chunk)
    return tlv(0x06, out)


OID_SHA384 = "2.16.840.1.101.3.4.2.2"
OID_TSTINFO = "1.2.840.113549.1.9.16.1.4"


class TsaFaults:
    """What the time-stamp authority gets wrong, from the request's query:
    nonce=other|drop      the nonce it answers with is another one, or none;
    policy=OID            it issues under that policy, whatever was asked;
    certreq=no            it answers as if no certificate had been asked for;
    imprint=other|sha384  its token covers another digest, or a SHA-384 one;
    signer=NAME           the token is signed again by NAME.pem and NAME.key
                          of the working directory (certs=root: only the root
                          certificate goes with it; certs=chain: the
                          certificates of NAME-chain.pem go with it too);
    status=N              the answer's status is N;
    tamper=1              the last octet of the answer (in the signature
                          value) is changed."""

    def __init__(self, query):
        def one(name):
            return query.get(name, [None])[0]
        self.nonce = one("nonce")
        self.policy = one("policy")
        self.certreq = one("certreq")
        self.imprint = one("imprint")
        self.signer = one("signer")
        self.certs = one("certs")
        self.status = one("status")
        self.tamper = one("tamper") == "1"
        if self.signer is not None and not re.fullmatch(r"[a-z0-9-]+", self.signer):
            raise ValueError("bad signer name")

    def query(self, body):
        if self.imprint is None and self.nonce is None and self.policy is None and self.certreq is None:
            return body
        (tag, contents), = elements(body)
        if tag != 0x30:
            raise ValueError("no TimeStampReq")
        fields = elements(contents)
        version, imprint, rest = fields[0], fields[1], fields[2:]
        found = {t: c for t, c in rest}
        policy, nonce, certreq = found.get(0x06), found.get(0x02), found.get(0x01)
        extensions = [(t, c) for t, c in rest if t == 0xA0]
        if self.imprint == "other":
            algorithm, hashed = elements(imprint[1])
            imprint = (0x30, tlv(*algorithm) + tlv(0x04, hashed[1][:-1] + bytes([hashed[1][-1] ^ 1])))
        elif self.imprint == "sha384":
            algorithm = tlv(0x30, oid(OID_SHA384) + tlv(0x05, b""))
            imprint = (0x30, algorithm + tlv(0x04, hashlib.sha384(b"time stamp me").digest()))
        if self.nonce == "other" and nonce:
            nonce = nonce[:-1] + bytes([nonce[-1] ^ 1])
        elif self.nonce == "drop":
            nonce = None
        if self.policy is not None:
            policy = oid(self.policy)[2:]
        if self.certreq == "no":
            certreq = None
        out = tlv(*version) + tlv(*imprint)
        if policy is not None:
            out += tlv(0x06, policy)
        if nonce is not None:
            out += tlv(0x02, nonce)
        if certreq is not None:
            out += tlv(0x01, certreq)
        for e in extensions:
            out += tlv(*e)
        return tlv(0x30, out)

    def answer(self, answer, tmp):
        if self.signer is None and self.status is None and not self.tamper:
            return answer
        (tag, contents), = elements(answer)
        parts = elements(contents)
        status, token = parts[0], parts[1] if len(parts) > 1 else None
        if self.signer is not None and token is not None:
            token = (0x30, self.sign_again(token, tmp))
        if self.status is not None:
            info = elements(status[1])
            info[0] = (0x02, bytes([int(self.status)]))
            status = (0x30, b"".join(tlv(*e) for e in info))
        answer = tlv(0x30, tlv(*status) + (tlv(*token) if token is not None else b""))
        if self.tamper:
            answer = answer[:-1] + bytes([answer[-1] ^ 1])
        return answer

    def sign_again(self, token, tmp):
        # ContentInfo { type, [0] SignedData { version, digests,
        # encapContentInfo { type, [0] OCTET STRING TSTInfo }, ... } }
        signed = elements(elements(token[1])[1][1])[0][1]
        encap = elements(signed)[2][1]
        tst = elements(elements(encap)[1][1])[0][1]
        t = os.path.join(tmp, "tst.der")
        s = os.path.join(tmp, "signed.der")
        with open(t, "wb") as f:
            f.write(tst)
        cmd = ["openssl", "cms", "-sign", "-binary", "-nodetach", "-nosmimecap", "-cades", "-md", "sha256",
               "-econtent_type", OID_TSTINFO, "-signer", self.signer + ".pem", "-inkey", self.signer + ".key",
               "-in", t, "-outform", "DER", "-out", s]
        if self.certs == "root":
            cmd += ["-nocerts", "-certfile", "root.pem"]
        elif self.certs == "chain":
            cmd += ["-certfile", self.signer + "-chain.pem"]
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20, cwd=args.dir,
                       check=True)
        with open(s, "rb") as f:
            (tag, contents), = elements(f.read())
        return contents


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *a):
        pass

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route()

    # ------------------------------------------------------------ helpers

    def reply(self, code, body=b"", ctype="text/plain", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, code, location):
        self.send_response(code)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def base(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def read_body(self):
        n = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(n) if n > 0 else b""

    def responder(self, command, query, trail, faults=None):
        with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
            q = os.path.join(tmp, "q.der")
            r = os.path.join(tmp, "r.der")
            try:
                if faults is not None:
                    query = faults.query(query)
            except (ValueError, IndexError) as e:
                self.reply(500, str(e).encode())
                return
            with open(q, "wb") as f:
                f.write(query)
            cmd = [c.replace("{Q}", q).replace("{R}", r) for c in command]
            done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20, cwd=args.dir)
            if done.returncode != 0 or not os.path.exists(r):
                self.reply(500, done.stderr)
                return
            with open(r, "rb") as f:
                answer = f.read()
            try:
                if faults is not None:
                    answer = faults.answer(answer, tmp)
            except (ValueError, IndexError, subprocess.SubprocessError) as e:
                self.reply(500, str(e).encode())
                return
        # The responder's answer, for the tests to compare with what they read.
        with open(os.path.join(args.dir, "last" + urllib.parse.urlsplit(self.path).path.replace("/", "_") + ".der"), "wb") as f:
            f.write(answer)
        self.reply(200, answer + b"\0" * trail, "application/octet-stream")

    # ------------------------------------------------------------ routes

    def route(self):
        target = self.path
        if target.startswith("http://"):
            want = "Basic " + base64.b64encode(("%s:%s" % (args.proxy_user, args.proxy_pass)).encode()).decode()
            with lock:
                counts["proxy"] = counts.get("proxy", 0) + 1
                headers_seen["proxy"] = str(self.headers)
            if self.headers.get("Proxy-Authorization") != want:
                self.reply(407, b"proxy auth", extra=[("Proxy-Authenticate", 'Basic realm="double"')])
                return
            parts = urllib.parse.urlsplit(target)
            target = parts.path + ("?" + parts.query if parts.query else "")
        url = urllib.parse.urlsplit(target)
        path, query = url.path, urllib.parse.parse_qs(url.query, keep_blank_values=True)
        with lock:
            counts[path] = counts.get(path, 0) + 1
            headers_seen[path] = str(self.headers)
        body = self.read_body() if self.command == "POST" else b""
        if self.command == "POST":
            with lock:
                bodies_seen[path] = body
        seg = path.strip("/").split("/")

        if path == "/count":
            with lock:
                n = counts.get(query.get("p", [""])[0], 0)
            self.reply(200, str(n).encode())
        elif path == "/headers":
            with lock:
                h = headers_seen.get(query.get("p", [""])[0], "")
            self.reply(200, h.encode())
        elif path == "/body":
            with lock:
                b = bodies_seen.get(query.get("p", [""])[0], b"")
            self.reply(200, b.hex().encode())
        elif path == "/hello":
            self.reply(200, b"hello world")
        elif path == "/echo":
            self.reply(200, body)
        elif seg[0] == "status":
            self.reply(int(seg[1]), b"status body")
        elif seg[0] == "redirect":
            # /redirect/CODE?to=LOCATION (LOCATION may be empty)
            self.redirect(int(seg[1]), query.get("to", [""])[0])
        elif seg[0] == "cyc":
            self.redirect(302, self.base() + ("/cyc/b" if seg[1] == "a" else "/cyc/a"))
        elif path == "/self":
            self.redirect(302, "/self")
        elif seg[0] == "chain":
            n = int(seg[1])
            if n > 0:
                self.redirect(302, "/chain/%d" % (n - 1))
            else:
                self.reply(200, b"end of chain")
        elif seg[0] == "slowchain":
            time.sleep(float(query.get("delay", ["0.5"])[0]))
            n = int(seg[1])
            if n > 0:
                self.redirect(302, "/slowchain/%d?%s" % (n - 1, url.query))
            else:
                self.reply(200, b"end of chain")
        elif seg[0] == "big":
            self.reply(200, b"b" * int(seg[1]))
        elif path == "/stall":
            time.sleep(LIMIT_SECONDS)
        elif path == "/trickle":
            self.wfile.write(b"HTTP/1.0 200 OK\r\nX-Slow: ")
            self.trickle(b"a")
        elif path == "/flood":
            self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
            self.flood(b"f" * 65536)
        elif path == "/floodchunked":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            self.flood(b"10000\r\n" + b"c" * 65536 + b"\r\n")
        elif path == "/floodheaders":
            self.wfile.write(b"HTTP/1.0 200 OK\r\n")
            self.flood(b"X-Many: header\r\n" * 1024)
        elif path == "/malformed":
            self.wfile.write(b"this is no status line\r\n\r\n")
        elif path == "/close":
            pass  # the connection closes without an answer
        elif path == "/tlsalert":
            self.wfile.write(bytes([0x15, 0x03, 0x01, 0x00, 0x02, 0x02, 0x46]))
        elif path == "/auth":
            want = "Basic " + base64.b64encode(b"huser:hpass").decode()
            if self.headers.get("Authorization") == want:
                self.reply(200, b"authorized")
            else:
                self.reply(401, b"who are you")
        elif path == "/ocsp":
            self.responder(["openssl", "ocsp", "-index", "index.txt", "-rsigner", "ocsp.pem", "-rkey", "ocsp.key",
                            "-CA", "ca.pem", "-ndays", "1", "-reqin", "{Q}", "-respout", "{R}"],
                           body, int(query.get("trail", ["0"])[0]))
        elif path == "/tsa":
            try:
                faults = TsaFaults(query)
            except ValueError as e:
                self.reply(400, str(e).encode())
                return
            self.responder(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "{Q}", "-out", "{R}"],
                           body, int(query.get("trail", ["0"])[0]), faults)
        elif path == "/tsa-signed":
            # A time-stamp request signed by its sender (CMS signed data
            # holding the request), as the suite sends it by default: the
            # signature is checked (not the signer's chain, which the
            # authority does not know), the request taken out and answered as
            # /tsa answers a plain one.
            with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
                signed = os.path.join(tmp, "signed.der")
                inner = os.path.join(tmp, "inner.tsq")
                with open(signed, "wb") as f:
                    f.write(body)
                done = subprocess.run(["openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER",
                                       "-in", signed, "-out", inner], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=20, cwd=args.dir)
                if done.returncode != 0:
                    self.reply(400, b"no signed time-stamp request: " + done.stderr)
                    return
                with open(inner, "rb") as f:
                    request = f.read()
            self.responder(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "{Q}", "-out", "{R}"],
                           request, 0)
        elif path == "/garbage":
            self.reply(200, b"\x04\x03abc")
        elif seg[0] == "file" and len(seg) == 2 and seg[1] not in ("", ".", ".."):
            # /file/NAME?trail=N: a file of the working directory (a CRL, say)
            # followed by N zero bytes.
            name = os.path.join(args.dir, seg[1])
            if not os.path.isfile(name):
                self.reply(404, b"no such file")
                return
            with open(name, "rb") as f:
                data = f.read()
            self.reply(200, data + b"\0" * int(query.get("trail", ["0"])[0]), "application/pkix-crl")
        else:
            self.reply(404, b"no such thing")

    def trickle(self, byte):
        end = time.monotonic() + LIMIT_SECONDS
        try:
            while time.monotonic() < end:
                self.wfile.write(byte)
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass

    def flood(self, block):
        end = time.monotonic() + LIMIT_SECONDS
        try:
            while time.monotonic() < end:
                self.wfile.write(block)
        except OSError:
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--dir", default=".")
    p.add_argument("--proxy-user", default="puser")
    p.add_argument("--proxy-pass", default="ppass")
    args = p.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends with its parent: standard input reaches end of file when the test
    # process goes away, even if it could not stop the double itself.
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
