# The card behind the virtual reader of the pcscd smoke test: a VirtualICC
# whose operating system relays power, reset, ATR and APDUs to cardsim over
# its standard input and output.
# Usage: cardsim_vicc.py CARDSIM_PATH PORT [CARDSIM_ARGUMENT...]
# When cardsim answers "GONE MS" (its endat and reinsert switches) the card
# is pulled: the connection to vpcd is dropped and made again after MS
# milliseconds, with the same cardsim and so the same card contents.
import socket
import subprocess
import sys
import time

from virtualsmartcard.VirtualSmartcard import SmartcardOS, VirtualICC


class CardPulled(Exception):
    def __init__(self, ms):
        Exception.__init__(self, "card pulled")
        self.ms = ms


class CardsimOS(SmartcardOS):
    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().decode().strip()
        if not answer or answer == "ERR":
            raise RuntimeError("cardsim refused: " + line[:40])
        if answer.startswith("GONE "):
            raise CardPulled(int(answer[5:]))
        return answer

    def getATR(self):
        return bytes.fromhex(self.ask("ATR"))

    def powerUp(self):
        self.ask("POWERON")

    def powerDown(self):
        self.ask("POWEROFF")

    def reset(self):
        self.ask("RESET")

    def execute(self, msg):
        return bytes.fromhex(self.ask("APDU " + bytes(msg).hex()))


class QuickAckSocket:
    """The connection to vpcd, acknowledging what it receives at once.

    vpcd sends each message as two writes, its 2-byte length and then its
    body, without TCP_NODELAY: the body waits for the length's
    acknowledgement, which a delayed ACK holds back for 40 ms. Linux ends
    quick acknowledgement after each exchange, so it is asked for again
    before every read."""

    def __init__(self, sock):
        self.sock = sock
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def recv(self, size):
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        data = self.sock.recv(size)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        return data

    def __getattr__(self, name):
        return getattr(self.sock, name)


def main():
    cardsim, port = [sys.argv[1], "iso7816"] + sys.argv[3:], int(sys.argv[2])
    vicc = VirtualICC(None, "iso7816", "127.0.0.1", port)
    vicc.sock = QuickAckSocket(vicc.sock)
    vicc.os = CardsimOS(cardsim)
    print("connected", flush=True)
    while True:
        try:
            vicc.run()
            return
        except CardPulled as pulled:
            vicc.sock.close()
            time.sleep(pulled.ms / 1000.0)
            vicc.sock = QuickAckSocket(vicc.connectToPort("127.0.0.1", port))
            vicc.sock.settimeout(None)


if __name__ == "__main__":
    main()
