# The card behind the virtual reader of the pcscd smoke test: a VirtualICC
# whose operating system relays power, reset, ATR and APDUs to cardsim over
# its standard input and output.
# Usage: cardsim_vicc.py CARDSIM_PATH PORT [CARDSIM_ARGUMENT...]
# When cardsim answers "GONE MS" (its endat and reinsert switches) the card
# is pulled: the connection to vpcd is dropped and made again after MS
# milliseconds, with the same cardsim and so the same card contents.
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


def main():
    cardsim, port = [sys.argv[1], "iso7816"] + sys.argv[3:], int(sys.argv[2])
    vicc = VirtualICC(None, "iso7816", "127.0.0.1", port)
    vicc.os = CardsimOS(cardsim)
    print("connected", flush=True)
    while True:
        try:
            vicc.run()
            return
        except CardPulled as pulled:
            vicc.sock.close()
            time.sleep(pulled.ms / 1000.0)
            vicc.sock = vicc.connectToPort("127.0.0.1", port)
            vicc.sock.settimeout(None)


if __name__ == "__main__":
    main()
