#!/usr/bin/python3
"""HTTPS double of the key-archive service, on 127.0.0.1 with a port the
kernel picks (printed as "PORT n").

TLS with the given certificate and key; the client must present a
certificate issued by --ca (CERT_REQUIRED). A POST to /NAME is answered with
the file NAME.xml of --dir (404 when there is none); its body is kept as
NAME.req, and the line "REQUEST /NAME client=<subject CN>" is printed. Bodies
above 1 MiB are refused; every connection has a 10 s time-out and the server
ends after 120 s or when its standard input closes.
"""

import argparse
import http.server
import os
import select
import ssl
import sys
import time

LIMIT_SECONDS = 120
MAX_BODY = 1 << 20
args = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    timeout = 10

    def log_message(self, fmt, *a):
        pass

    def do_POST(self):
        name = self.path.strip("/")
        if not name.isalnum():
            self.send_error(400)
            return
        length = int(self.headers.get("Content-Length", "0"))
        if length < 0 or length > MAX_BODY:
            self.send_error(413)
            return
        body = self.rfile.read(length)
        with open(os.path.join(args.dir, name + ".req"), "wb") as f:
            f.write(body)
        peer = self.connection.getpeercert() or {}
        cn = ""
        for rdn in peer.get("subject", ()):
            for key, value in rdn:
                if key == "commonName":
                    cn = value
        print("REQUEST /%s client=%s" % (name, cn), flush=True)
        path = os.path.join(args.dir, name + ".xml")
        if not os.path.exists(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)


class Server(http.server.HTTPServer):
    context = None

    def get_request(self):
        # The handshake runs on the accepted socket under the time-out, so a
        # peer that stalls or refuses it only ends its own connection.
        sock, address = self.socket.accept()
        sock.settimeout(10)
        try:
            return self.context.wrap_socket(sock, server_side=True), address
        except (OSError, ssl.SSLError) as e:
            print("HANDSHAKE FAILED %s" % e, flush=True)
            sock.close()
            raise OSError("handshake failed")


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--ca", required=True)
    p.add_argument("--dir", required=True)
    args = p.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.load_verify_locations(args.ca)
    context.verify_mode = ssl.CERT_REQUIRED
    Server.context = context
    server = Server(("127.0.0.1", 0), Handler)
    server.timeout = 0.5
    print("PORT %d" % server.server_address[1], flush=True)
    end = time.monotonic() + LIMIT_SECONDS
    while time.monotonic() < end:
        ready, _, _ = select.select([sys.stdin], [], [], 0)
        if ready and not sys.stdin.read(1):
            break
        server.handle_request()


if __name__ == "__main__":
    main()
