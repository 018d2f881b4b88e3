#!/usr/bin/python3
"""FTP peers of the FTP client's tests, on 127.0.0.1 with a free port
(printed as "PORT n" on the first line of standard output). They end, and stop
what they started, when standard input closes.

  ftp_double.py vsftpd ROOT   Debian's vsftpd with a private configuration:
                              anonymous access to ROOT, active mode only.
  ftp_double.py script NAME   a scripted server whose replies misbehave as NAME
                              says (see SCENARIOS).

Every loop of a scripted peer is bounded in count and time.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

LIMIT_SECONDS = 20
FLOOD_BYTES = 80 << 20


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def answers(port, seconds):
    end = time.time() + seconds
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as c:
                c.settimeout(1)
                c.recv(100)
                return True
        except OSError:
            time.sleep(0.05)
    return False


def run_vsftpd(root):
    work = tempfile.mkdtemp(prefix="ftp_double_")
    proc = None
    try:
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        for _ in range(5):
            port = free_port()
            conf = os.path.join(work, "vsftpd.conf")
            with open(conf, "w") as f:
                f.write("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%d\n"
                        "background=NO\nanonymous_enable=YES\nanon_root=%s\nno_anon_password=NO\n"
                        "local_enable=NO\nwrite_enable=NO\nport_enable=YES\npasv_enable=NO\n"
                        "connect_from_port_20=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
                        "secure_chroot_dir=%s\nxferlog_enable=NO\nftpd_banner=Test FTP ready\n"
                        % (port, root, empty))
            proc = subprocess.Popen(["/usr/sbin/vsftpd", conf], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            if answers(port, 10):
                break
            proc.kill()
            proc.wait()
            proc = None
        if proc is None:
            print("FAILED vsftpd", flush=True)
            return 1
        print("PORT %d" % port, flush=True)
        sys.stdin.read()
        return 0
    finally:
        if proc is not None:
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        shutil.rmtree(work, ignore_errors=True)


# ------------------------------------------------------------------ scripted peers

class Session:
    def __init__(self, conn, name):
        self.conn = conn
        self.name = name
        self.file = conn.makefile("rb")
        self.port = None
        self.deadline = time.time() + LIMIT_SECONDS
        conn.settimeout(LIMIT_SECONDS)

    def send(self, text):
        self.conn.sendall(text.encode() if isinstance(text, str) else text)

    def data_connection(self, source="127.0.0.1"):
        s = socket.socket()
        s.bind((source, 0))
        s.settimeout(5)
        s.connect(self.port)
        return s

    def greeting(self):
        n = self.name
        if n == "twoline":
            self.send("220-Welcome\r\n220-second line\r\n220 Ready\r\n")
        elif n == "longline":
            self.send("220 " + "x" * 20000 + "\r\n")
        elif n == "manylines":
            self.send("220-start\r\n")
            for i in range(5000):
                self.send("220-line %d\r\n" % i)
        elif n == "badgreeting":
            self.send("421 Service not available\r\n")
        elif n == "notnumber":
            self.send("hello\r\n")
        else:
            self.send("220 Scripted FTP ready\r\n")

    def run(self):
        self.greeting()
        for _ in range(100):
            if time.time() > self.deadline:
                return
            line = self.file.readline(4096)
            if not line:
                return
            cmd, _, arg = line.decode("latin-1").rstrip("\r\n").partition(" ")
            cmd = cmd.upper()
            if self.name == "silent" and cmd != "QUIT":
                time.sleep(3)
                return
            if cmd == "USER":
                if self.name == "user230":
                    self.send("230 Logged in without a password\r\n")
                elif arg == "refused":
                    self.send("530 Not logged in\r\n")
                else:
                    self.send("331 Password please\r\n")
            elif cmd == "PASS":
                self.send("503 No password expected\r\n" if self.name == "user230" else "230 Logged in\r\n")
            elif cmd == "TYPE":
                self.send("200 Type set\r\n")
            elif cmd == "SIZE":
                if self.name == "size2p40":
                    self.send("213 1099511627776\r\n")
                elif self.name == "sizetext":
                    self.send("213 many bytes\r\n")
                else:
                    self.send("550 No size\r\n")
            elif cmd == "PORT":
                p = [int(x) for x in arg.split(",")]
                self.port = ("%d.%d.%d.%d" % tuple(p[:4]), p[4] * 256 + p[5])
                self.send("200 PORT ok\r\n")
            elif cmd == "RETR":
                self.retr()
            elif cmd == "QUIT":
                self.send("221 Bye\r\n")
                return
            else:
                self.send("502 Not implemented\r\n")

    def retr(self):
        n = self.name
        self.send("150 Opening data connection\r\n")
        if n == "noconnect":
            time.sleep(3)
            return
        if n == "endless":
            d = self.data_connection()
            chunk = b"\x5a" * 65536
            sent = 0
            try:
                while sent < FLOOD_BYTES and time.time() < self.deadline:
                    d.sendall(chunk)
                    sent += len(chunk)
            except OSError:
                pass
            d.close()
            self.send("226 Done\r\n")
            return
        if n == "otheraddr":
            try:
                evil = self.data_connection("127.0.0.2")
                evil.sendall(b"evil")
                evil.close()
            except OSError:
                pass
            time.sleep(0.2)
        d = self.data_connection()
        d.sendall(b"good data")
        d.close()
        self.send("226 Done\r\n" if n != "no226" else "451 Aborted\r\n")


def run_script(name):
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(4)
    srv.settimeout(0.2)
    print("PORT %d" % srv.getsockname()[1], flush=True)
    done = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    end = time.time() + 120
    while not done.is_set() and time.time() < end:
        try:
            conn, _ = srv.accept()
        except socket.timeout:
            continue
        t = threading.Thread(target=serve, args=(conn, name), daemon=True)
        t.start()
    srv.close()
    return 0


def serve(conn, name):
    try:
        Session(conn, name).run()
    except OSError:
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "vsftpd":
        return run_vsftpd(sys.argv[2])
    if len(sys.argv) == 3 and sys.argv[1] == "script":
        return run_script(sys.argv[2])
    print("usage: ftp_double.py vsftpd ROOT | script NAME", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
