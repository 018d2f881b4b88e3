#!/usr/bin/python3
"""HTTP double of the network manager's tests, on 127.0.0.1 with a port the
kernel picks (printed as "PORT n" on the first line of standard output).

It serves canned bodies, redirection chains, error statuses, peers that stall,
trickle or flood, files of its working directory (such as CRLs), and runs
the real OCSP and time-stamp responders of the openssl command line per
request. A request with an absolute URI is a proxy
request: it needs Basic proxy credentials (407 otherwise) and is then served
here. Every request is counted per path (/count?p=PATH) and its header fields
are kept (/headers?p=PATH), and so is the body of the last POST to a path,
as hexadecimal text (/body?p=PATH). Every loop of a peer is bounded in time.
"""

import argparse
import base64
import http.server
import os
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

    def responder(self, command, query, trail):
        with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
            q = os.path.join(tmp, "q.der")
            r = os.path.join(tmp, "r.der")
            with open(q, "wb") as f:
                f.write(query)
            cmd = [c.replace("{Q}", q).replace("{R}", r) for c in command]
            done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=20, cwd=args.dir)
            if done.returncode != 0 or not os.path.exists(r):
                self.reply(500, done.stderr)
                return
            with open(r, "rb") as f:
                answer = f.read()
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
            self.responder(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "{Q}", "-out", "{R}"],
                           body, int(query.get("trail", ["0"])[0]))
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
