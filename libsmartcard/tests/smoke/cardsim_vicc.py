# The card behind the virtual reader of the pcscd smoke test: a VirtualICC
# whose operating system relays power, reset, ATR and APDUs to cardsim over
# its standard input and output.
# Usage: cardsim_vicc.py CARDSIM_PATH PORT [CARDSIM_ARGUMENT...]
import subprocess
import sys

from virtualsmartcard.VirtualSmartcard import SmartcardOS, VirtualICC


class CardsimOS(SmartcardOS):
    def __init__(self, command):
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().decode().strip()
        if not answer or answer == "ERR":
            raise RuntimeError("cardsim refused: " + line[:40])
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
    vicc.run()


if __name__ == "__main__":
    main()
