#!/usr/bin/python3
"""Double of the e-seal REST service and the remote-signing JSON service, on
127.0.0.1 with a port the kernel picks (printed as "PORT n" on the first line
of standard output); with --cert and --key it speaks HTTPS.

Paths are /SCENARIO/ENDPOINT. The answer of an endpoint comes from
DIR/SCENARIO.json, an object keyed by ENDPOINT (for example "configuration",
"sign", "login/check-login-credentials") whose values may hold:
  status     HTTP status (200)
  body       answer text; body_hex for bytes
  redirect   Location of a redirect (status 302 unless given)
  stall      seconds to wait before answering (at most 10)
  flood      bytes of answer to stream without a length (until the peer stops)
  announce   a Content-Length to claim before a short body
Missing endpoints answer 200: "configuration" with a size of 1 MiB, others
with the text "OK-ENDPOINT".

What arrives is parsed here (Basic credentials, the query, a multipart form or
a JSON body, with Python's own parsers) and written, before the answer, to
DIR/SCENARIO.ENDPOINT.seen (slashes of the endpoint as "_") as lines
"name=JSON value"; DIR/SCENARIO.ENDPOINT.count counts the requests. Every
wait is bounded; the double ends when its standard input closes.
"""

import argparse
import base64
import email.parser
import email.policy
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

LIMIT_SECONDS = 60  # no answer loop runs longer than this
lock = threading.Lock()
args = None


def flatten(prefix, value, out):
    if isinstance(value, dict):
        out.append((prefix + ".keys", list(value.keys())))
        for k, v in value.items():
            flatten(prefix + "." + k, v, out)
    else:
        out.append((prefix, value))


def describe_json(prefix, raw, out):
    out.append((prefix + ".raw", raw))
    try:
        parsed = json.loads(raw)
    except ValueError as e:
        out.append((prefix + ".error", str(e)))
        return
    flatten(prefix + ".json", parsed, out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):
        pass

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route()

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while len(data) < (256 << 20):
                size = int(self.rfile.readline().strip().split(b";")[0] or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    break
                data += self.rfile.read(size)
                self.rfile.readline()
            return data
        n = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(n) if n > 0 else b""

    def record(self, scenario, endpoint, query, body):
        seen = [("method", self.command), ("path", self.path)]
        auth = self.headers.get("Authorization")
        if auth and auth.startswith("Basic "):
            user, _, password = base64.b64decode(auth[6:]).decode("utf-8", "replace").partition(":")
            seen.append(("auth", [user, password]))
        else:
            seen.append(("auth", None))
        seen.append(("agent", self.headers.get("User-Agent")))
        for name, values in urllib.parse.parse_qs(query, keep_blank_values=True).items():
            seen.append(("query." + name, values if len(values) > 1 else values[0]))
        ctype = self.headers.get("Content-Type", "")
        seen.append(("ctype", ctype))
        if ctype.startswith("multipart/form-data"):
            msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            names = []
            if msg.is_multipart():
                for part in msg.iter_parts():
                    name = part.get_param("name", header="content-disposition")
                    names.append(name)
                    data = part.get_payload(decode=True) or b""
                    if name == "file":
                        seen.append(("file.name", part.get_filename()))
                        seen.append(("file.hex", data.hex()))
                    elif name == "request":
                        describe_json("request", data.decode("utf-8", "replace"), seen)
            seen.append(("parts", names))
        elif body:
            describe_json("body", body.decode("utf-8", "replace"), seen)
        key = scenario + "." + endpoint.replace("/", "_")
        with lock:
            count_file = os.path.join(args.dir, key + ".count")
            n = 0
            if os.path.exists(count_file):
                with open(count_file) as f:
                    n = int(f.read() or "0")
            with open(count_file + ".tmp", "w") as f:
                f.write(str(n + 1))
            os.replace(count_file + ".tmp", count_file)
            seen_file = os.path.join(args.dir, key + ".seen")
            with open(seen_file + ".tmp", "w") as f:
                for name, value in seen:
                    f.write(name + "=" + json.dumps(value) + "\n")
            os.replace(seen_file + ".tmp", seen_file)

    def answer_of(self, scenario, endpoint):
        path = os.path.join(args.dir, scenario + ".json")
        table = {}
        if os.path.exists(path):
            with open(path) as f:
                table = json.load(f)
        if endpoint in table:
            return table[endpoint]
        if endpoint == "configuration":
            return {"body": '{"maxFileUploadSize": 1048576}'}
        return {"body": "OK-" + endpoint}

    def route(self):
        self.close_connection = True
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.lstrip("/").split("/", 1)
        scenario = parts[0] or "default"
        endpoint = parts[1] if len(parts) > 1 else ""
        body = self.read_body()
        self.record(scenario, endpoint, url.query, body)
        a = self.answer_of(scenario, endpoint)
        if "stall" in a:
            time.sleep(min(float(a["stall"]), 10.0))
        if "redirect" in a:
            self.send_response(a.get("status", 302))
            self.send_header("Location", a["redirect"])
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        if "flood" in a:
            self.send_response(a.get("status", 200))
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"x" * (1 << 20)
            left = int(a["flood"])
            end = time.time() + LIMIT_SECONDS
            try:
                while left > 0 and time.time() < end:
                    self.wfile.write(chunk[:left])
                    left -= len(chunk)
            except OSError:
                pass
            return
        data = bytes.fromhex(a["body_hex"]) if "body_hex" in a else a.get("body", "").encode()
        self.send_response(a.get("status", 200))
        self.send_header("Content-Type", a.get("ctype", "application/json"))
        self.send_header("Content-Length", str(a.get("announce", len(data))))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    args = p.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
