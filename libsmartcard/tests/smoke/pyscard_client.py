# A second PC/SC application for the pcscd smoke test, on pyscard.
# Usage: pyscard_client.py MODE READER
#   atr          prints the card's ATR (hex, upper case, no blanks)
#   shared       connects shared and prints OK, or ERR and the service's text
#   transaction  prints WAITING, connects shared and begins a transaction (the
#                service holds both while another application has one), prints LOCKED,
#                selects the MF, ends the transaction and prints DONE
import sys

from smartcard.scard import (SCARD_LEAVE_CARD, SCARD_PROTOCOL_T0, SCARD_PROTOCOL_T1, SCARD_S_SUCCESS,
                             SCARD_SCOPE_USER, SCARD_SHARE_SHARED, SCardBeginTransaction, SCardConnect,
                             SCardDisconnect, SCardEndTransaction, SCardEstablishContext, SCardGetErrorMessage,
                             SCardReleaseContext, SCardStatus, SCardTransmit)


def main():
    mode, reader = sys.argv[1], sys.argv[2]
    if mode == "transaction":
        print("WAITING", flush=True)
    rv, ctx = SCardEstablishContext(SCARD_SCOPE_USER)
    if rv != SCARD_S_SUCCESS:
        print("ERR", SCardGetErrorMessage(rv), flush=True)
        return
    rv, card, proto = SCardConnect(ctx, reader, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1)
    if rv != SCARD_S_SUCCESS:
        print("ERR", SCardGetErrorMessage(rv), flush=True)
        SCardReleaseContext(ctx)
        return
    if mode == "atr":
        rv, names, state, proto, atr = SCardStatus(card)
        print("".join("%02X" % b for b in atr), flush=True)
    elif mode == "shared":
        print("OK", flush=True)
    elif mode == "transaction":
        rv = SCardBeginTransaction(card)
        print("LOCKED" if rv == SCARD_S_SUCCESS else "ERR " + SCardGetErrorMessage(rv), flush=True)
        rv, resp = SCardTransmit(card, proto, [0x00, 0xA4, 0x00, 0x0C])
        SCardEndTransaction(card, SCARD_LEAVE_CARD)
        print("DONE", "".join("%02X" % b for b in resp), flush=True)
    SCardDisconnect(card, SCARD_LEAVE_CARD)
    SCardReleaseContext(ctx)


if __name__ == "__main__":
    main()
