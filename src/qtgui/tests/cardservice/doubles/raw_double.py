#!/usr/bin/env python3
"""Raw answers the gSOAP doubles cannot give: a service on 127.0.0.1 over
TLS that answers every POST with the bytes of --reply (status 500 when they
hold a Fault, else 200), or with nothing at all (--silent, for 30 s).

    raw_double.py --cert PEM [--reply FILE | --silent] [--count N]

Prints "PORT n" once it listens and "REQUEST <path>" for every request;
serves at most N requests (default 20) and exits.
"""
import argparse
import http.server
import ssl
import sys
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--reply")
    p.add_argument("--silent", action="store_true")
    p.add_argument("--count", type=int, default=20)
    a = p.parse_args()
    reply = open(a.reply, "rb").read() if a.reply else b""

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            self.rfile.read(min(length, 1 << 20))
            print("REQUEST " + self.path, flush=True)
            if a.silent:
                time.sleep(30)
                return
            self.send_response(500 if b"Fault>" in reply else 200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(reply)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.timeout = 20
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(a.cert)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    for _ in range(a.count):
        server.handle_request()
    return 0


if __name__ == "__main__":
    sys.exit(main())
